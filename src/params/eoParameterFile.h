#pragma once

#include <ios>
#include <string>

// The "@" parameter file of a command line, read once: a pipe or a device gives its words to one
// reader only, and every parser built on this reading gets the same ones.
class eoParameterFile {
  public:
    // No more than this is read of it, so an endless source (a device, a pipe) ends too.
    static constexpr std::streamsize byteLimit = 1024 * 1024;

    // Reads the file named by the first word after the command name that begins with "@", if
    // any; what goes wrong is kept for the parser to report.
    eoParameterFile(unsigned argc, const char* const argv[]);

    bool named() const { return isNamed; }
    const std::string& name() const { return fileName; }
    bool opened() const { return isOpened; }
    // At most byteLimit bytes, without a UTF-8 byte-order mark at the very start.
    const std::string& text() const { return bytes; }
    // The errno of a read that failed after the text, 0 when none did.
    int readError() const { return error; }
    bool longerThanLimit() const { return cutShort; }

  private:
    void read();

    bool isNamed = false;
    bool isOpened = false;
    std::string fileName;
    std::string bytes;
    int error = 0;
    bool cutShort = false;
};
