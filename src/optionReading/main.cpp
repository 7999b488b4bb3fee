// knapsack-option-reading: how the knapsack program or knapsack-lab reads given option words,
// registered through the programs' own code, so a study tool can refuse a value the program would
// read as something else before any run.

#include <cstring>
#include <exception>
#include <iostream>

#include "app/runOptions.h"
#include "lab/labOptions.h"
#include "optionReading/optionReading.h"

namespace {

constexpr int usageStatus = 64;
constexpr int unreadableStatus = 2;

void writeUsage(std::ostream& os) {
    os << "Usage: knapsack-option-reading knapsack|lab [OPTION-WORDS...]\n"
          "How the knapsack program (knapsack) or knapsack-lab (lab) reads option words, the "
          "parameter\nfile they name included, through the programs' own option tables.\n\n"
          "Prints, for each of the program's options, tab-separated: its letter, its long name, "
          "how the\nwords were read (default: not given; whole; partly: a value read from the "
          "start of the\ntext, the rest ignored; unread: the default kept), the value held and "
          "the text given.\n\n"
          "  --help     this text\n"
          "  --version  the version\n\n"
          "Exit status: 0 when the words were read, 2 when the parameter file cannot be read, "
          "64 for\na bad command line.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        writeUsage(std::cout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "knapsack-option-reading " << KNAPSACK_VERSION << '\n';
        return 0;
    }
    if (argc < 2) {
        writeUsage(std::cerr);
        return usageStatus;
    }
    const bool lab = std::strcmp(argv[1], "lab") == 0;
    if (!lab && std::strcmp(argv[1], "knapsack") != 0) {
        writeUsage(std::cerr);
        return usageStatus;
    }
    try {
        // The table's word stands where the program's name would, so the rest are its words.
        RecordingParser parser(static_cast<unsigned>(argc - 1), argv + 1);
        RunParameters runParameters;
        runParameters.registerWith(parser);
        LabParameters labParameters;
        if (lab) labParameters.registerWith(parser);
        writeReadings(std::cout, parser);
    } catch (const std::exception& problem) {
        std::cerr << "knapsack-option-reading: " << problem.what() << '\n';
        return unreadableStatus;
    }
    return std::cout.flush() ? 0 : 1;
}
