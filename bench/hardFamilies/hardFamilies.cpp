// The ten classic hard knapsack families, generated from their published rules, solved one by
// one under a time limit: a row per instance, then proven counts and times per family. With
// --write=FOLDER it writes each instance as an instance file instead, for knapsack-optimum itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/knapsackProblem.h"
#include "familyTable.h"
#include "optimum/reducedProblem.h"

namespace {

using Items = std::vector<KnapsackItem>;
using Draw = std::mt19937_64;

// Both ends are included. The distribution is made anew for each call, so the state that carries
// over between draws is the generator's alone.
std::int64_t uniform(Draw& draw, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(draw);
}

// Narrows to the 32-bit fields of KnapsackItem without a check, so the families must keep values
// and weights in that range. The default ranges, up to 10^7, stay far below the limit.
KnapsackItem item(std::int64_t value, std::int64_t weight) {
    return {static_cast<std::int32_t>(value), static_cast<std::int32_t>(weight)};
}

// Value for a weight drawn from [1, R], by the rule of each correlated family.
using Correlation = std::function<std::int64_t(std::int64_t weight, std::int64_t range, Draw&)>;

// The weight is drawn first and the rule then draws from the same generator if it needs to. This
// order fixes which instance a seed gives.
Items correlated(std::size_t n, std::int64_t range, Draw& draw, const Correlation& value) {
    Items items(n);
    for (KnapsackItem& i : items) {
        const std::int64_t weight = uniform(draw, 1, range);
        i = item(value(weight, range, draw), weight);
    }
    return items;
}

std::int64_t uncorrelatedValue(std::int64_t, std::int64_t range, Draw& draw) {
    return uniform(draw, 1, range);
}
std::int64_t weaklyValue(std::int64_t weight, std::int64_t range, Draw& draw) {
    // The window around the weight can reach below 1 and is cut there: weight 5 with R = 1000
    // draws from -95 to 105, and results under 1 become 1.
    return std::max<std::int64_t>(1, uniform(draw, weight - range / 10, weight + range / 10));
}
std::int64_t stronglyValue(std::int64_t weight, std::int64_t range, Draw&) {
    // A fixed surplus over the weight: with R = 1000, weight 40 is worth 140. Light items
    // therefore have the better ratio.
    return weight + range / 10;
}

// Spanner (2, 10) over strongly correlated spanner items: every item is a multiple, from 1 to
// m, of one of v items first divided by m + 1.
Items spanner(std::size_t n, std::int64_t range, Draw& draw) {
    constexpr std::int64_t v = 2;
    constexpr std::int64_t m = 10;
    Items span = correlated(v, range, draw, stronglyValue);
    // Adding m before dividing by m + 1 rounds up, so no spanner item falls to zero: 1 becomes 11
    // / 11 = 1, and 100 becomes 110 / 11 = 10.
    for (KnapsackItem& s : span) s = item((s.value + m) / (m + 1), (s.weight + m) / (m + 1));
    Items items(n);
    for (KnapsackItem& i : items) {
        const KnapsackItem& s = span[static_cast<std::size_t>(uniform(draw, 0, v - 1))];
        // Value and weight take the same factor, so an item keeps the ratio of its spanner item.
        // However large n is, there are at most 2 * 10 different items.
        const std::int64_t a = uniform(draw, 1, m);
        i = item(a * s.value, a * s.weight);
    }
    return items;
}

// The name is more than a label: it selects the family on the command line and enters the seed in
// main, so renaming a family changes its instances.
struct Family {
    const char* name;
    std::function<Items(std::size_t, std::int64_t, Draw&)> make;
};

const std::vector<Family>& families() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Family> all = {
        {"uncorrelated", [](std::size_t n, std::int64_t r,
                            Draw& d) { return correlated(n, r, d, uncorrelatedValue); }},
        {"weakly",
         [](std::size_t n, std::int64_t r, Draw& d) { return correlated(n, r, d, weaklyValue); }},
        {"strongly",
         [](std::size_t n, std::int64_t r, Draw& d) { return correlated(n, r, d, stronglyValue); }},
        {"inverse_strongly",
         [](std::size_t n, std::int64_t r, Draw& d) {
             Items items(n);
             for (KnapsackItem& i : items) {
                 // Here the value is drawn and the weight derived, the reverse of the strongly
                 // correlated rule: with R = 1000, value 200 weighs 300.
                 const std::int64_t value = uniform(d, 1, r);
                 i = item(value, value + r / 10);
             }
             return items;
         }},
        {"almost_strongly",
         [](std::size_t n, std::int64_t r, Draw& d) {
             return correlated(n, r, d, [](std::int64_t w, std::int64_t range, Draw& draw) {
                 // The surplus over the weight varies slightly around R / 10: for R = 1000 it lies
                 // between 98 and 102.
                 return uniform(draw, w + range / 10 - range / 500, w + range / 10 + range / 500);
             });
         }},
        {"subset_sum",
         [](std::size_t n, std::int64_t r, Draw& d) {
             // With value equal to weight every ratio is 1, so sorting by ratio does not tell the
             // items apart, and the best value is the fullest load.
             return correlated(n, r, d, [](std::int64_t w, std::int64_t, Draw&) { return w; });
         }},
        {"similar_weights",
         [](std::size_t n, std::int64_t, Draw& d) {
             Items items(n);
             for (KnapsackItem& i : items) {
                 // The weights ignore R, so for this family --ranges changes just the seed and the
                 // names, not the kind of instance.
                 const std::int64_t weight = uniform(d, 100000, 100100);
                 i = item(uniform(d, 1, 1000), weight);
             }
             return items;
         }},
        {"spanner", spanner},
        {"profit_ceiling",
         [](std::size_t n, std::int64_t r, Draw& d) {
             // The weight rounded up to a multiple of 3: 3 stays 3, while 4 gives 3 * (6 / 3) = 6.
             return correlated(
                 n, r, d, [](std::int64_t w, std::int64_t, Draw&) { return 3 * ((w + 2) / 3); });
         }},
        {"circle",
         [](std::size_t n, std::int64_t r, Draw& d) {
             return correlated(n, r, d, [](std::int64_t w, std::int64_t range, Draw&) {
                 // With weights from 1 to R, x runs from 1 - 2R to -R, so the root below is taken
                 // of a positive number. For R = 1000, weight 1 is worth 42 and weight 1000 is
                 // worth 1154, after the cast drops the fraction.
                 const double x = static_cast<double>(w - 2 * range);
                 const double twoR = 2.0 * static_cast<double>(range);
                 return static_cast<std::int64_t>(2.0 / 3.0 * std::sqrt(twoR * twoR - x * x));
             });
         }},
    };
    return all;
}

// Instance h of a series of S gets capacity floor(h / (S + 1) * total weight).
constexpr int seriesLength = 100;
// Positions in the series of 100, giving capacities of 33/101 and 67/101 of the total weight, near
// one third and two thirds.
const int capacityShares[] = {33, 67};

// The defaults give at most 10 families * 3 sizes * 3 ranges * 2 capacities = 180 instances; main
// leaves out those whose capacity is too large.
struct Options {
    double seconds = 10.0;
    std::vector<std::int64_t> sizes = {50, 1000, 10000};
    std::vector<std::int64_t> ranges = {1000, 100000, 10000000};
    int instances = 1;
    int repeats = 1;  // solves per instance, the least time counted
    std::string writeFolder;
    std::string only;  // one family by name, or all
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](const char* name) { return optionValue(a, name); };
        if (const char* v = value("--time-limit="))
            options.seconds = std::stod(v);
        else if (const char* v = value("--sizes="))
            options.sizes = numbers(v);
        else if (const char* v = value("--ranges="))
            options.ranges = numbers(v);
        else if (const char* v = value("--instances="))
            options.instances = std::stoi(v);
        else if (const char* v = value("--repeat="))
            options.repeats = std::max(1, std::stoi(v));
        else if (const char* v = value("--write="))
            options.writeFolder = v;
        else if (const char* v = value("--family="))
            options.only = v;
        else {
            std::cerr << "usage: hard_families [--time-limit=S] [--sizes=N,..] [--ranges=R,..] "
                         "[--instances=K] [--repeat=K] [--family=NAME] [--write=FOLDER]\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 64;
    FamilyTallies tallies;
    if (options.writeFolder.empty())
        std::cout << "family,n,R,share,instance,status,value,upper_bound,seconds,check\n";
    for (const Family& family : families()) {
        // The filter compares whole names, so a part of a name selects nothing.
        if (!options.only.empty() && options.only != family.name) continue;
        for (std::int64_t n : options.sizes) {
            for (std::int64_t range : options.ranges) {
                for (int k = 0; k < options.instances; ++k) {
                    // The capacity share is not in the seed: both capacities are applied to the
                    // same items. The hash of a string is left to the standard library, so another
                    // library may give other instances for the same options.
                    Draw draw(std::hash<std::string>{}(family.name) ^
                              static_cast<std::uint64_t>(n * 1000003 + range * 7919 + k));
                    const FamilyItems items =
                        widened(family.make(static_cast<std::size_t>(n), range, draw));
                    std::int64_t total = 0;
                    for (const WideItem& i : items) total += i.weight;
                    for (int share : capacityShares) {
                        // Multiplied before dividing, so that the rounding happens once: a total
                        // of 1010 gives 330 for share 33 and 670 for share 67.
                        const std::int64_t c = total * share / (seriesLength + 1);
                        // Capacities above 2147483647 give neither a row nor a file. A thousand
                        // weights averaging 5000000 total about 5 * 10^9: share 33 gives about 1.6
                        // * 10^9 and stays, share 67 gives about 3.3 * 10^9 and is skipped.
                        if (c > std::numeric_limits<std::int32_t>::max()) continue;
                        const std::int64_t capacity = c;
                        const std::string name = std::string(family.name) + "_n" +
                                                 std::to_string(n) + "_R" + std::to_string(range) +
                                                 "_c" + std::to_string(share) + "_" +
                                                 std::to_string(k);
                        // The name is the file name here, so it carries all the parameters that
                        // tell two instances apart; without one of them a later file would
                        // overwrite an earlier one.
                        if (!options.writeFolder.empty()) {
                            writeInstance(options.writeFolder, name, items, capacity);
                            continue;
                        }
                        const TimedSolution timed =
                            solveTimed(items, capacity, options.seconds, options.repeats);
                        const KnapsackSolution& s = timed.solution;
                        const std::string check = crossCheck(items, capacity, s);
                        // One tally per family, over all its sizes, ranges and capacities, so the
                        // median mixes small and large instances.
                        tallies.add(family.name, timed, check);
                        std::printf(
                            "%s,%lld,%lld,%d,%d,%s,%s,%s,%.4f,%s\n", family.name,
                            static_cast<long long>(n), static_cast<long long>(range), share, k,
                            s.status == KnapsackSolution::Status::optimal ? "optimal" : "unproven",
                            decimalText(s.value).c_str(), decimalText(s.upperBound).c_str(),
                            timed.seconds, check.c_str());
                        // Flushed per row, so that an interrupted run keeps the rows already
                        // solved.
                        std::fflush(stdout);
                    }
                }
            }
        }
    }
    // In writing mode nothing was tallied, so no table is printed.
    if (options.writeFolder.empty()) tallies.print("family");
    return 0;
}
