/*
 * Times solves of generated knapsack instances and checks their answers by a second route. A
 * caller passes the items and capacity to solveTimed, hands the solution to the checks, and gives
 * the timing and the verdict string to FamilyTallies, which prints the totals at the end. Both
 * checks rebuild the ReducedProblem from the original items, so they take nothing from the solve
 * but its status and value. The verdict words are shared state in effect: add counts an instance
 * as wrong by comparing with the exact text "DIFFERS".
 */
#include "familyTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "optimum/capacityTable.h"
#include "optimum/coreStates.h"
#include "optimum/groupCounts.h"
#include "optimum/ratioSortedChoices.h"
#include "optimum/reducedProblem.h"
#include "optimum/solveKnapsack.h"

const char* optionValue(const std::string& argument, const char* name) {
    const std::size_t length = std::strlen(name);
    // The result points into `argument` and is valid as long as that string lives unchanged.
    // "--sizes=50,100" with the name "--sizes=" gives "50,100"; "--sizes=" alone gives an empty
    // text, which is not null.
    return argument.compare(0, length, name) == 0 ? argument.c_str() + length : nullptr;
}

std::vector<std::int64_t> numbers(const std::string& text) {
    std::vector<std::int64_t> list;
    std::istringstream in(text);
    // stoll throws on a word that does not start with a number, the empty word of "50,,100"
    // included. A trailing comma adds no word, and an empty text gives an empty list.
    for (std::string word; std::getline(in, word, ',');) list.push_back(std::stoll(word));
    return list;
}

TimedSolution solveTimed(const FamilyItems& items, std::int64_t capacity, double timeLimit,
                         int repeats) {
    TimedSolution timed{{}, std::numeric_limits<double>::max()};
    // At least one solve runs even for a count of zero or less. The solution kept is that of the
    // last solve, the time that of the fastest.
    for (int r = 0; r < std::max(1, repeats); ++r) {
        const auto start = std::chrono::steady_clock::now();
        timed.solution = solveKnapsack(items, capacity, SolverLimits{timeLimit});
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        timed.seconds = std::min(timed.seconds, taken.count());
    }
    return timed;
}

std::string crossCheck(const FamilyItems& items, std::int64_t capacity, const KnapsackSolution& s,
                       double tableBytes) {
    if (s.status != KnapsackSolution::Status::optimal) return "";
    const ReducedProblem problem(items, capacity);
    if (!problem.narrow()) return "";
    // The size is asked before solving, so a table over the limit is not built.
    if (CapacityTable::bytesNeeded(problem.choices().size(), problem.remainingCapacity()) >
        tableBytes)
        return "";
    const Deadline none(1e9);
    const auto room = static_cast<std::int64_t>(problem.remainingCapacity());
    const auto table = CapacityTable::solve(problem.choices(), room, none);
    // The table covers just the choices the reduction left open, so the value already settled is
    // added before comparing with the full solution.
    return table && problem.settledValue() + table->value == s.value ? "agrees" : "DIFFERS";
}

std::string secondCheck(const FamilyItems& items, std::int64_t capacity, const KnapsackSolution& s,
                        SecondMethod method, double seconds, std::uint64_t bytes) {
    if (method == SecondMethod::none || s.status != KnapsackSolution::Status::optimal) return "";
    const ReducedProblem problem(items, capacity);
    if (!problem.narrow()) return "";
    const Deadline deadline(seconds);
    const auto room = static_cast<std::int64_t>(problem.remainingCapacity());
    ChoiceSearch found;
    if (method == SecondMethod::core) {
        const RatioSortedChoices sorted(problem.choices());
        found = CoreStates::solve(sorted, room, sorted.greedy(room), deadline, bytes);
    } else {
        const auto groups = GroupCounts::of(problem.choices());
        if (!groups) return "open";
        // The starting point for "no packing": value 0, no proof, and one false entry per choice.
        ChoiceSearch none{false, 0, std::numeric_limits<std::int64_t>::max(), {}};
        none.taken.assign(problem.choices().size(), false);
        found = groups->search(room, none, deadline).search;
    }
    // Running out of time or memory says nothing about the answer, so it is kept apart from a
    // disagreement.
    if (!found.proven) return "open";
    return problem.settledValue() + found.value == s.value ? "agrees" : "DIFFERS";
}

void writeInstance(const std::string& folder, const std::string& name, const FamilyItems& items,
                   std::int64_t capacity) {
    std::filesystem::create_directories(folder);
    std::ofstream out(std::filesystem::path(folder) / (name + ".txt"));
    out << items.size() << ' ' << capacity << '\n';
    for (const WideItem& i : items) out << i.value << ' ' << i.weight << '\n';
    out << "0 0\n";
}

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // For an even count this is the upper of the two middle values: of four, the third smallest.
    return v[v.size() / 2];
}

}  // namespace

void FamilyTallies::add(const std::string& group, const TimedSolution& timed,
                        const std::string& check) {
    Tally& t = tallies[group];
    const bool proven = timed.solution.status == KnapsackSolution::Status::optimal;
    ++t.instances;
    t.proven += proven;
    t.wrong += check == "DIFFERS";
    t.seconds.push_back(timed.seconds);
    // The floor of a microsecond keeps the logarithm finite for a time of zero. The sum becomes a
    // geometric mean in print: 0.01 s and 1 s give 0.1 s.
    if (proven) t.logSecondsProven += std::log(std::max(timed.seconds, 1e-6));
}

void FamilyTallies::print(const char* groupHeading) const {
    std::printf(
        "\n| %s | instances | proven | median s | geo-mean s (proven) | slowest s | wrong |\n",
        groupHeading);
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    // The map orders the rows by name as text, so "n=1000" comes before "n=400". A tally exists
    // once add has been called for it, so its list of times has at least one entry for
    // max_element.
    for (const auto& [name, t] : tallies)
        std::printf("| %s | %d | %d | %.4f | %.4f | %.4f | %d |\n", name.c_str(), t.instances,
                    t.proven, median(t.seconds),
                    t.proven ? std::exp(t.logSecondsProven / t.proven) : 0.0,
                    *std::max_element(t.seconds.begin(), t.seconds.end()), t.wrong);
}
