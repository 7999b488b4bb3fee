/*
 * Turns the command line into an exit code: parse the options, open the instance file, then solve
 * from that stream, with a failed step returning its own code early.
 */
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/programIo.h"
#include "optimum/optimumOptions.h"
#include "optimum/optimumRun.h"

namespace {

int openFailure(const OptimumOptions& options, int reason) {
    std::cerr << "Cannot open " << options.fileName << ": " << std::strerror(reason) << '.';
    // The hint appears only when the user named no file, since the path tried is then unfamiliar
    // to them.
    if (!options.fileNamed)
        std::cerr << " knapsack-optimum reads " << InstanceFile::fileName
                  << " in the working directory unless a file is named.";
    std::cerr << std::endl;
    return exitBadFile;
}

int solve(int argc, char** argv) {
    OptimumOptions options;
    const std::string problem = options.parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!problem.empty()) {
        std::cerr << "knapsack-optimum: " << problem << '\n' << OptimumOptions::usage;
        return exitBadCommandLine;
    }
    // Tested before the file is opened, so help works without one.
    if (options.help) {
        std::cout << OptimumOptions::usage;
        return exitAllOptimal;
    }

    std::ifstream input;
    // Zero means opened; anything else is an errno value for strerror.
    if (const int reason = openInstanceFile(options.fileName, input))
        return openFailure(options, reason);
    return solveInstanceFile(input, options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    // solve returns before confirmOutput starts, so its stream writes have already been issued.
    return confirmOutput(solve(argc, argv), "knapsack-optimum", exitOutputLost);
}
