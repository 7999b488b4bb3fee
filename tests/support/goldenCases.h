#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/commandRuns.h"

// The inputs and command lines of the program's goldens (tests/app/golden/<name>.txt), and the
// way they are run: in a scratch directory, with the calendar clock stopped at one second by a
// preloaded library (the including target defines FIXED_CLOCK_LIBRARY). Programs beside the
// program are held to the same files.

constexpr std::uint32_t fixedSecond = 1700000000;

inline const std::string threeItems = "3 10\n60 5\n50 4\n40 6\n0 0\n";
inline const std::string twoInstances =
    "3 10\n60 5\n50 4\n40 6\n5 9\n1 2\n3 4\n5 6\n7 8\n9 1\n0 0\n";

// A thousand items, a few of them with negative values or weights, capacity half the total weight:
// long enough that every word loop runs over full words and a partial last one.
inline std::string thousandItems() {
    constexpr int items = 1000;
    std::ostringstream records;
    long long totalWeight = 0;
    for (int i = 0; i < items; ++i) {
        const int value = (i % 97 == 0 ? -1 : 1) * (1 + (i * 7919) % 1000);
        const int weight = (i % 89 == 0 ? -1 : 1) * (1 + (i * 104729) % 1000);
        totalWeight += weight;
        records << value << ' ' << weight << '\n';
    }
    std::ostringstream instance;
    instance << items << ' ' << totalWeight / 2 << '\n' << records.str() << "0 0\n";
    return instance.str();
}

struct GoldenCase {
    const char* name;
    std::string instances;
    std::vector<std::string> args;
    std::string paramFile;
};

inline const GoldenCase goldenCases[] = {
    {"defaults", threeItems, {}, ""},
    {"two_instances", twoInstances, {}, ""},
    {"no_crossover_points", twoInstances, {"-N0"}, ""},
    {"tournament_of_one", threeItems, {"-T1", "--max_generacija=3"}, ""},
    {"help", threeItems, {"-h"}, ""},
    {"unknown_option", threeItems, {"--foo=1"}, ""},
    {"parameter_file",
     threeItems,
     {"@run.param", "-E4"},
     "# a run of four generations\n--velicina_populacije=4 -E9 # overridden below\n-F1 -G1\n"},
    {"population_of_one", threeItems, {"-P1"}, ""},
    {"thousand_items", thousandItems(), {"-P50", "-E30", "-F30", "-G30", "-H1e18"}, ""},
};

inline void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// Runs `binary` by its bare name (the help text names the program so) in `dir`, whose out.txt and
// err.txt get what it writes; `output` redirects its standard output, out.txt is left empty
// otherwise.
// `launcher` (such as `timeout 60 `) starts the program.
inline CommandRun runWithFixedClock(const std::filesystem::path& binary,
                                    const std::vector<std::string>& args,
                                    const std::filesystem::path& dir,
                                    const std::string& output = "> out.txt",
                                    const std::string& launcher = "") {
    std::ostringstream command;
    command << "cd " << quoted(dir.string())
            << " && : > out.txt && LD_PRELOAD=" << quoted(FIXED_CLOCK_LIBRARY)
            << " ASAN_OPTIONS=verify_asan_link_order=0 PATH="
            << quoted(binary.parent_path().string()) << ":\"$PATH\" " << launcher
            << binary.filename().string();
    for (const std::string& arg : args) command << ' ' << quoted(arg);
    command << ' ' << output << " 2> err.txt";
    return runCommand(command.str(), dir);
}
