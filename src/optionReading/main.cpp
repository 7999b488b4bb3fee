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

int usage() {
    std::cerr << "usage: knapsack-option-reading knapsack|lab [OPTION-WORDS...]\n"
                 "Prints, for the program's every option, its letter, long name, how the words "
                 "were read\n(default: not given; whole; partly: a value read from the start of "
                 "the text, the rest\nignored; unread: the default kept), the value held and the "
                 "text given, tab-separated.\n";
    return usageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const bool lab = std::strcmp(argv[1], "lab") == 0;
    if (!lab && std::strcmp(argv[1], "knapsack") != 0) return usage();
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
