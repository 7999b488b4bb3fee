#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "app/instanceFile.h"
#include "app/runAllInstances.h"
#include "app/runInstance.h"

namespace {

// A directory opens like a file here but reads as empty; say so instead of solving nothing.
int openFailure(int reason) {
    std::cout << "Cannot open " << InstanceFile::fileName << ": " << std::strerror(reason)
              << ". The program reads its instances from " << InstanceFile::fileName
              << " in the working directory." << std::endl;
    return exitBadInstanceFile;
}

// Help and option problems need no instance file.
int solveInstanceFile(int argc, char** argv) {
    if (answerHelpRequest(argc, argv)) return exitAfterRun;
    std::error_code ignored;
    if (std::filesystem::is_directory(InstanceFile::fileName, ignored)) return openFailure(EISDIR);
    std::ifstream input(InstanceFile::fileName);
    if (!input) return openFailure(errno);
    return runAllInstances(input, argc, argv);
}

// Output that never arrived is not the normal end; standard error is the only place left to say so.
// The stream gives no reason of its own: errno still holds the one of the write that failed.
int confirmOutput(int status) {
    if (std::cout.flush()) return status;
    const int reason = errno;
    std::cerr << "knapsack: cannot write the output: " << std::strerror(reason) << std::endl;
    return exitOutputLost;
}

}  // namespace

int main(int argc, char** argv) { return confirmOutput(solveInstanceFile(argc, argv)); }
