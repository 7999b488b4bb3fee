#pragma once

// What the generated hard-family tables share: solving one instance at a time with the least time
// of a few solves, the capacity table's independent answer where it is small, the tallies and
// the instance files.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/knapsackProblem.h"
#include "optimum/knapsackSolution.h"

using FamilyItems = std::vector<WideItem>;

// The tables' command lines: the text after `name` (as "--sizes=") where `argument` starts with
// it, else none; and a comma-separated list of whole numbers.
const char* optionValue(const std::string& argument, const char* name);
std::vector<std::int64_t> numbers(const std::string& text);

struct TimedSolution {
    KnapsackSolution solution;
    double seconds;  // the least of the solves
};

TimedSolution solveTimed(const FamilyItems& items, std::int64_t capacity, double timeLimit,
                         int repeats);

// "agrees" or "DIFFERS" where the capacity table of a proven instance needs at most `tableBytes`,
// else empty: the table shares no code with the searches.
constexpr double defaultCheckBytes = 6.4e7;
std::string crossCheck(const FamilyItems& items, std::int64_t capacity, const KnapsackSolution& s,
                       double tableBytes = defaultCheckBytes);

// "agrees" or "DIFFERS" where one method of the solver alone proves a proven instance within
// `seconds` (and, for the core states, `bytes`), else "open": the core states from the greedy
// packing, which know nothing of clusters, or the count vectors over clusters from no packing,
// which know nothing of the core, each a second answer for instances too large for the table.
enum class SecondMethod { none, core, groups };
std::string secondCheck(const FamilyItems& items, std::int64_t capacity, const KnapsackSolution& s,
                        SecondMethod method, double seconds, std::uint64_t bytes);

void writeInstance(const std::string& folder, const std::string& name, const FamilyItems& items,
                   std::int64_t capacity);

// Proven counts and times per group of rows, printed as a Markdown table.
class FamilyTallies {
  public:
    void add(const std::string& group, const TimedSolution& timed, const std::string& check);
    void print(const char* groupHeading) const;

  private:
    struct Tally {
        int instances = 0;
        int proven = 0;
        int wrong = 0;
        double logSecondsProven = 0;
        std::vector<double> seconds;
    };
    std::map<std::string, Tally> tallies;
};
