/*
 * Parses the command line, opens the chosen instance file and hands the stream to
 * solveInstanceFile, whose return value becomes the exit status. A bad command line or an
 * unopenable file ends the program before that call.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/optimumOptions.h"
#include "tools/optimumRun.h"

namespace {

int openFailure(const OptimumOptions& options, int reason) {
    std::cerr << "Cannot open " << options.fileName << ": " << std::strerror(reason) << '.';
    if (!options.fileNamed)
        std::cerr << " knapsack-optimum reads " << InstanceFile::fileName
                  << " in the working directory unless a file is named.";
    std::cerr << std::endl;
    return exitBadFile;
}

}  // namespace

int main(int argc, char** argv) {
    OptimumOptions options;
    const std::string problem = options.parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!problem.empty()) {
        std::cerr << "knapsack-optimum: " << problem << '\n' << OptimumOptions::usage;
        return exitBadCommandLine;
    }
    if (options.help) {
        std::cout << OptimumOptions::usage;
        return exitAllOptimal;
    }

    // Opening a directory for reading can succeed on Linux and fail only at the first read, so it
    // is caught beforehand. With the error code, a missing path throws nothing and goes on to the
    // open below.
    std::error_code ignored;
    if (std::filesystem::is_directory(options.fileName, ignored))
        return openFailure(options, EISDIR);
    std::ifstream input(options.fileName);
    if (!input) return openFailure(options, errno);
    return solveInstanceFile(input, options, std::cout, std::cerr);
}
