/*
 * Builds parsers from the stored words and one parameter file.
 */
#include "app/commandLine.h"

// this->argc requires argc declared before parameterFile.
CommandLine::CommandLine(int argc, char** argv)
    : argc(static_cast<unsigned>(argc)), argv(argv), parameterFile(this->argc, argv) {}

std::unique_ptr<eoParser> CommandLine::parser() const {
    return std::make_unique<eoParser>(argc, argv, parameterFile, "");
}
