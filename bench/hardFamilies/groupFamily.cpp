// The family of Jooken, Leyman and De Causmaecker (EJOR 2022), built to defeat the core methods:
// a share f of small items, profit and weight each uniform in [1, s], and the rest in g - 1
// groups, group j's items each worth and weighing floor((2^-j + eps) * c) plus their own uniform
// draws in [1, s]. Nearly equal profits and weights within groups at halving fractions of the
// capacity keep the LP bound loose and the undominated states many. One instance per cell of the
// published grid (or --instances per cell), each with a seed of its own; solved one by one under
// a time limit, or written as instance files with --write=FOLDER.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "familyTable.h"

namespace {

using Draw = std::mt19937_64;

// eps is given in steps of 10^-5, so that the group bases are exact.
constexpr std::int64_t epsUnit = 100000;

// One point of the parameter grid plus the number of the instance at that point. These fields
// alone determine the items, through the seed in generate, and the name of the instance file.
struct Cell {
    std::int64_t n;
    std::int64_t capacity;
    std::int64_t groups;       // g: g - 1 groups of large items
    std::int64_t smallTenths;  // f in tenths
    std::int64_t epsSteps;     // eps in steps of 10^-5
    std::int64_t spread;       // s
    int instance;

    std::string name() const {
        std::ostringstream text;
        // The "0." is fixed text in front of the tenths, so the share reads correctly for one
        // digit. The first default cell is named group_n400_c1000000_g2_f0.1_e0_s100_0.
        text << "group_n" << n << "_c" << capacity << "_g" << groups << "_f0." << smallTenths
             << "_e" << epsSteps << "_s" << spread << "_" << instance;
        return text.str();
    }
};

// 128 bits give room for the capacity times the eps steps, shifted left by the group number, which
// large command-line values could push past 64 bits. The __extension__ mark keeps pedantic builds
// from warning about the type.
__extension__ typedef __int128 Wide;

// floor((2^-j + eps) * c) in exact integers.
std::int64_t groupBase(const Cell& cell, std::int64_t j) {
    // Both terms are brought over the common denominator epsUnit * 2^j, so that one division does
    // all the rounding. With c = 1000000, 1000 steps (eps 0.01) and j = 1 the numerator is 10^11 +
    // 2 * 10^9, the denominator 200000, and the base 510000.
    const Wide numerator =
        Wide(cell.capacity) * epsUnit + (Wide(cell.capacity) * cell.epsSteps << j);
    return static_cast<std::int64_t>(numerator / (Wide(epsUnit) << j));
}

std::vector<WideItem> generate(const Cell& cell) {
    // The seed depends on the cell alone, so a cell gets the same items whether it runs by itself
    // or within the whole grid. The order of the draws below is part of that: another order gives
    // other instances for the same seed.
    Draw draw(static_cast<std::uint64_t>(cell.n) * 1000003u ^
              static_cast<std::uint64_t>(cell.capacity) * 7919u ^
              static_cast<std::uint64_t>(cell.groups) << 40 ^
              static_cast<std::uint64_t>(cell.smallTenths) << 44 ^
              static_cast<std::uint64_t>(cell.epsSteps) << 48 ^
              static_cast<std::uint64_t>(cell.spread) << 20 ^
              static_cast<std::uint64_t>(cell.instance) << 56);
    std::uniform_int_distribution<std::int64_t> noise(1, cell.spread);
    std::vector<WideItem> items;
    // The division rounds down, and the large items take what is left, so the two parts add up to
    // n.
    const std::int64_t small = cell.n * cell.smallTenths / 10;
    // A braced list is evaluated from left to right, so the value is drawn before the weight.
    for (std::int64_t i = 0; i < small; ++i) items.push_back({noise(draw), noise(draw)});
    // The large items split as evenly as they go: the first groups take one more.
    const std::int64_t large = cell.n - small;
    // At least 1, since parse rejects fewer than two groups; the division below relies on it.
    const std::int64_t groupCount = cell.groups - 1;
    for (std::int64_t j = 1; j <= groupCount; ++j) {
        // With n = 400, a tenth small and 14 groups, 360 large items go into 13 groups: 27 each
        // with 9 left over, so groups 1 to 9 get 28 and groups 10 to 13 get 27.
        const std::int64_t size = large / groupCount + (j <= large % groupCount ? 1 : 0);
        const std::int64_t base = groupBase(cell, j);
        for (std::int64_t i = 0; i < size; ++i) {
            // Value and weight get separate draws on the same base, so within an item they differ
            // by at most spread - 1.
            const std::int64_t value = base + noise(draw);
            items.push_back({value, base + noise(draw)});
        }
    }
    return items;
}

// The defaults span 5 * 3 * 4 * 3 * 6 * 3 = 3240 cells, so at ten seconds a solve a full run can
// take hours. The lists are replaced, not extended, by their options.
struct Options {
    double seconds = 10.0;
    std::vector<std::int64_t> sizes = {400, 600, 800, 1000, 1200};
    std::vector<std::int64_t> capacities = {1000000, 100000000, 10000000000};
    std::vector<std::int64_t> groups = {2, 6, 10, 14};
    std::vector<std::int64_t> smallTenths = {1, 2, 3};
    std::vector<std::int64_t> epsSteps = {0, 1, 10, 100, 1000, 10000};
    std::vector<std::int64_t> spreads = {100, 200, 300};
    int instances = 1;
    int repeats = 1;
    double checkBytes = defaultCheckBytes;
    SecondMethod second = SecondMethod::none;
    double secondSeconds = 60;
    // 4096 MiB, held in bytes as the option's value is after parsing.
    std::uint64_t secondBytes = std::uint64_t{4096} << 20;
    std::string writeFolder;
};

const char* const usage =
    "usage: group_family [--time-limit=S] [--sizes=N,..] [--capacities=C,..] [--groups=G,..]\n"
    "                    [--small-tenths=F,..] [--eps-steps=E,..] [--spreads=S,..]\n"
    "                    [--instances=K] [--repeat=K] [--check-memory=MIB] [--write=FOLDER]\n"
    "                    [--second-method=core|groups] [--second-time=S] [--second-memory=MIB]\n"
    "f is given in tenths (1 = 0.1), eps in steps of 10^-5 (10000 = 0.1).\n";

// Returns false for an unknown option, an unreadable number or a group count below 2, and main
// then prints the usage. Options read before the failing one have already been stored, so the
// result is of use only after true.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](const char* name) { return optionValue(a, name); };
        try {
            if (const char* v = value("--time-limit="))
                options.seconds = std::stod(v);
            else if (const char* v = value("--sizes="))
                options.sizes = numbers(v);
            else if (const char* v = value("--capacities="))
                options.capacities = numbers(v);
            else if (const char* v = value("--groups="))
                options.groups = numbers(v);
            else if (const char* v = value("--small-tenths="))
                options.smallTenths = numbers(v);
            else if (const char* v = value("--eps-steps="))
                options.epsSteps = numbers(v);
            else if (const char* v = value("--spreads="))
                options.spreads = numbers(v);
            else if (const char* v = value("--instances="))
                options.instances = std::stoi(v);
            else if (const char* v = value("--repeat="))
                options.repeats = std::stoi(v);
            else if (const char* v = value("--check-memory="))
                options.checkBytes = std::stod(v) * 1048576;
            else if (const char* v = value("--second-method="))
                options.second = std::string(v) == "core"     ? SecondMethod::core
                                 : std::string(v) == "groups" ? SecondMethod::groups
                                                              : throw std::invalid_argument(v);
            else if (const char* v = value("--second-time="))
                options.secondSeconds = std::stod(v);
            else if (const char* v = value("--second-memory="))
                options.secondBytes = std::stoull(v) << 20;
            else if (const char* v = value("--write="))
                options.writeFolder = v;
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    // One of the groups counts the small items, so at least one must remain for the large ones;
    // generate divides by that number.
    for (std::int64_t g : options.groups)
        if (g < 2) return false;
    return true;
}

// Visits the cells in nested order, the instance number changing fastest and the size slowest,
// which is also the order of the output rows. An empty list, or an instance count of zero, leads
// to no visits.
template <class Visit>
void forEachCell(const Options& o, const Visit& visit) {
    for (std::int64_t n : o.sizes)
        for (std::int64_t c : o.capacities)
            for (std::int64_t g : o.groups)
                for (std::int64_t f : o.smallTenths)
                    for (std::int64_t e : o.epsSteps)
                        for (std::int64_t s : o.spreads)
                            for (int k = 0; k < o.instances; ++k) visit(Cell{n, c, g, f, e, s, k});
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << usage;
        // 64 is the conventional exit status for a command line used wrongly.
        return 64;
    }
    FamilyTallies byCapacity;
    FamilyTallies byGroups;
    FamilyTallies bySize;
    if (options.writeFolder.empty())
        std::cout << "n,c,g,f,eps,s,instance,status,value,upper_bound,seconds,check,second\n";
    forEachCell(options, [&](const Cell& cell) {
        const FamilyItems items = generate(cell);
        const std::int64_t capacity = cell.capacity;
        // In writing mode the cell ends here: nothing is solved or tallied, and no rows are
        // printed.
        if (!options.writeFolder.empty()) {
            writeInstance(options.writeFolder, cell.name(), items, capacity);
            return;
        }
        const TimedSolution timed = solveTimed(items, capacity, options.seconds, options.repeats);
        const KnapsackSolution& s = timed.solution;
        const std::string check = crossCheck(items, capacity, s, options.checkBytes);
        const std::string second = secondCheck(items, capacity, s, options.second,
                                               options.secondSeconds, options.secondBytes);
        // A disagreement from either check makes the verdict "DIFFERS": the second check's
        // replaces the table's result, and otherwise the table's stands. An instance on which both
        // disagree is therefore counted as wrong once.
        const std::string verdict = second == "DIFFERS" ? second : check;
        // The same result goes into all three tallies, so each table accounts for every solved
        // instance, grouped by a different parameter.
        byCapacity.add("c=" + std::to_string(cell.capacity), timed, verdict);
        byGroups.add("g=" + std::to_string(cell.groups), timed, verdict);
        bySize.add("n=" + std::to_string(cell.n), timed, verdict);
        std::printf("%lld,%lld,%lld,0.%lld,%g,%lld,%d,%s,%s,%s,%.4f,%s,%s\n",
                    static_cast<long long>(cell.n), static_cast<long long>(cell.capacity),
                    static_cast<long long>(cell.groups), static_cast<long long>(cell.smallTenths),
                    static_cast<double>(cell.epsSteps) / epsUnit,
                    static_cast<long long>(cell.spread), cell.instance,
                    s.status == KnapsackSolution::Status::optimal ? "optimal" : "unproven",
                    decimalText(s.value).c_str(), decimalText(s.upperBound).c_str(), timed.seconds,
                    check.c_str(), second.c_str());
        // Flushed per row, so that finished results are visible during a long run and survive if
        // it is stopped.
        std::fflush(stdout);
    });
    if (!options.writeFolder.empty()) return 0;
    byCapacity.print("capacity");
    byGroups.print("groups");
    bySize.print("n");
    return 0;
}
