#include "app/programIo.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

int openInstanceFile(const std::string& name, std::ifstream& input) {
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) return EISDIR;
    input.open(name);
    return input ? 0 : errno;
}

// The stream gives no reason of its own: errno still holds the one of the write that failed.
int confirmOutput(int status, const char* program, int lostStatus) {
    if (std::cout.flush()) return status;
    const int reason = errno;
    std::cerr << program << ": cannot write the output: " << std::strerror(reason) << std::endl;
    return lostStatus;
}
