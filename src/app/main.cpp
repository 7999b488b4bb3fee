#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "app/instanceFile.h"
#include "app/runAllInstances.h"

namespace {

// A directory opens like a file here but reads as empty; say so instead of solving nothing.
int openFailure(int reason) {
    std::cout << "Cannot open " << InstanceFile::fileName << ": " << std::strerror(reason)
              << ". The program reads its instances from " << InstanceFile::fileName
              << " in the working directory." << std::endl;
    return exitBadInstanceFile;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ignored;
    if (std::filesystem::is_directory(InstanceFile::fileName, ignored)) return openFailure(EISDIR);
    std::ifstream input(InstanceFile::fileName);
    if (!input) return openFailure(errno);
    return runAllInstances(input, argc, argv);
}
