#pragma once

#include <memory>

#include "params/eoParameterFile.h"
#include "params/eoParser.h"

// The words that configure every instance: the process's arguments, unchanged, and the parameter
// file they name, read once, so that every instance gets the same words whatever the file is.
class CommandLine {
  public:
    CommandLine(int argc, char** argv);

    // A fresh parser of these words; throws what reading the parameter file met.
    std::unique_ptr<eoParser> parser() const;

  private:
    unsigned argc;
    const char* const* argv;
    eoParameterFile parameterFile;
};
