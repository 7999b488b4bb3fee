#pragma once

#include <string>

// Runs that meet the end of the memory: the programs' address space bounded by prlimit. The
// sanitizers reserve far more address space than any such bound, so their builds skip them.

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSpaceBoundable = false;
#else
constexpr bool addressSpaceBoundable = true;
#endif

// A launcher (for runWithFixedClock and the like) bounding the program's address space.
inline std::string withAddressSpace(long long mebibytes) {
    return "prlimit --as=" + std::to_string(mebibytes << 20) + " ";
}

// A small instance, then one of three million items: 12 MB of text, whose item table outgrows an
// address space of 32 MiB while it is read. The programs' copies need more: knapsack-lab's tables
// more than 100 MiB, the exact solver's wide items some 130 MiB to be read and over 300 to be
// solved.
inline std::string instancesOutgrowingMemory() {
    std::string text = "3 10\n60 5\n50 4\n40 6\n3000000 1000\n";
    text.reserve(text.size() + 3000000 * 4 + 4);
    for (int i = 0; i < 3000000; ++i) text += "1 1\n";
    return text + "0 0\n";
}

// The reader's message when the table outgrows the memory, up to the item it had reached.
inline bool isOutOfMemoryWhileReading(const std::string& line) {
    const std::string start = "podaci.txt: instance 2, item ";
    const std::string end = ": not enough memory for the items";
    return line.rfind(start, 0) == 0 && line.size() > start.size() + end.size() &&
           line.compare(line.size() - end.size(), end.size(), end) == 0;
}
