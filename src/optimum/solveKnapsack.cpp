#include "optimum/solveKnapsack.h"

#include <new>
#include <optional>

#include "optimum/branchAndBound.h"
#include "optimum/capacityTable.h"
#include "optimum/coreStates.h"
#include "optimum/deadline.h"
#include "optimum/ratioSortedChoices.h"
#include "optimum/reducedProblem.h"

namespace {

// Most instances whose items differ in value per weight fall to a short search; the table is
// kept for those that do not.
constexpr std::uint64_t quickSearchNodes = std::uint64_t{1} << 18;

std::optional<ChoiceSearch> everythingFits(const std::vector<OpenChoice>& choices,
                                           std::int64_t capacity) {
    std::int64_t weight = 0;
    std::int64_t value = 0;
    for (const OpenChoice& c : choices) {
        weight += c.weight;
        value += c.value;
    }
    if (weight > capacity) return std::nullopt;
    return ChoiceSearch{true, value, value, std::vector<bool>(choices.size(), true)};
}

ChoiceSearch searchChoices(const std::vector<OpenChoice>& choices, std::int64_t capacity,
                           const SolverLimits& limits, const Deadline& deadline) {
    if (auto all = everythingFits(choices, capacity)) return *all;
    const RatioSortedChoices sorted(choices);
    const ChoiceSearch greedy = sorted.greedy(capacity);
    if (greedy.proven || deadline.passed()) return greedy;

    const ChoiceSearch quick =
        BranchAndBound::solve(sorted, capacity, greedy, deadline, quickSearchNodes);
    if (quick.proven) return quick;
    // Where values follow weights the states around the break choice still close the gap; past
    // the memory limit, the table and the full search get what time is left.
    const ChoiceSearch core =
        CoreStates::solve(sorted, capacity, quick, deadline, limits.memoryBytes);
    if (core.proven || deadline.passed()) return core;
    if (CapacityTable::bytesNeeded(choices.size(), capacity) <=
        static_cast<double>(limits.memoryBytes)) {
        try {
            if (auto table = CapacityTable::solve(choices, capacity, deadline)) return *table;
            return core;
        } catch (const std::bad_alloc&) {
            // A limit above what the machine can give: search without the table.
        }
    }
    return BranchAndBound::solve(sorted, capacity, core, deadline);
}

}  // namespace

KnapsackSolution solveKnapsack(const std::vector<KnapsackItem>& items, std::int32_t capacity,
                               const SolverLimits& limits) {
    return solveKnapsack(items, capacity, limits, Deadline(limits.seconds));
}

KnapsackSolution solveKnapsack(const std::vector<KnapsackItem>& items, std::int32_t capacity,
                               const SolverLimits& limits, const Deadline& deadline) {
    const ReducedProblem problem(items, capacity);
    KnapsackSolution solution;
    if (!problem.feasible()) return solution;

    const ChoiceSearch search =
        searchChoices(problem.choices(), problem.remainingCapacity(), limits, deadline);
    solution.status =
        search.proven ? KnapsackSolution::Status::optimal : KnapsackSolution::Status::unproven;
    solution.selection = problem.selectionFor(search.taken);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!solution.selection[i]) continue;
        solution.value += items[i].value;
        solution.weight += items[i].weight;
    }
    solution.upperBound = problem.settledValue() + search.upperBound;
    return solution;
}
