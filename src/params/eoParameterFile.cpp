#include "params/eoParameterFile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

eoParameterFile::eoParameterFile(unsigned argc, const char* const argv[]) {
    for (unsigned i = 1; argv != nullptr && i < argc && !isNamed; ++i) {
        if (argv[i] != nullptr && argv[i][0] == '@') {
            isNamed = true;
            fileName = argv[i] + 1;
        }
    }
    if (isNamed) read();
}

void eoParameterFile::read() {
    errno = 0;
    std::ifstream file(fileName);
    isOpened = static_cast<bool>(file);
    if (!isOpened) return;
    // In chunks: most files are small, and an endless source stops at the limit.
    char chunk[64 * 1024];
    while (file && static_cast<std::streamsize>(bytes.size()) < byteLimit) {
        const std::streamsize wanted = std::min<std::streamsize>(
            sizeof chunk, byteLimit - static_cast<std::streamsize>(bytes.size()));
        file.read(chunk, wanted);
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    }
    if (!file.bad()) cutShort = file.peek() != std::ifstream::traits_type::eof();
    // A directory opens like a file and fails at its first read.
    if (file.bad()) error = errno != 0 ? errno : EIO;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
}
