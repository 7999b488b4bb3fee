#include "optimum/solveKnapsack.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "optimum/branchAndBound.h"
#include "optimum/bundledChoices.h"
#include "optimum/capacityTable.h"
#include "optimum/cardinalityBound.h"
#include "optimum/coreStates.h"
#include "optimum/deadline.h"
#include "optimum/groupCounts.h"
#include "optimum/narrowedChoices.h"
#include "optimum/ratioSortedChoices.h"
#include "optimum/reducedProblem.h"

namespace {

// The first round of the search: a short branch-and-bound settles most instances whose items
// differ in value per weight once the bounds have fixed most decisions, and small core states
// most of the rest. Where it does not end at once it rarely ends within a few hundred thousand
// nodes: a longer first round only delays the core states on every instance it leaves.
constexpr std::uint64_t firstRoundNodes = std::uint64_t{1} << 12;
constexpr std::uint64_t firstRoundBytes = std::uint64_t{4} << 20;
constexpr std::uint64_t nodeGrowth = 4;
constexpr std::uint64_t memoryGrowth = 4;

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

// Every packing weighs a multiple of the weights' greatest common divisor: the room above the
// largest such multiple within the capacity can never be used.
std::int64_t usableCapacity(const std::vector<OpenChoice>& choices, std::int64_t capacity) {
    std::int64_t divisor = 0;
    for (const OpenChoice& c : choices) divisor = std::gcd(divisor, c.weight);
    return divisor == 0 ? capacity : capacity - capacity % divisor;
}

// The incumbent with its bound lowered by the cardinality bounds, proven where it meets them.
ChoiceSearch withCardinalityBound(const std::vector<OpenChoice>& choices,
                                  const RatioSortedChoices& sorted, std::int64_t capacity,
                                  ChoiceSearch incumbent, const Deadline& deadline) {
    const std::int64_t bound =
        sorted.roundedDown(CardinalityBound::compute(choices, capacity, incumbent.value, deadline));
    incumbent.upperBound = std::min(incumbent.upperBound, bound);
    incumbent.proven = incumbent.value >= incumbent.upperBound;
    return incumbent;
}

ChoiceSearch searchInRounds(const std::vector<OpenChoice>& choices,
                            const RatioSortedChoices& sorted, std::int64_t capacity,
                            ChoiceSearch best, const SolverLimits& limits,
                            const Deadline& deadline) {
    // Rounds of growing effort up to the memory limit, so that no method runs long where another
    // would have ended at once: each round the branch-and-bound starts again with four times the
    // nodes, the same core states go on with four times the memory, and the capacity table is
    // built in the first round whose memory it fits. What time is left after the last round
    // goes to the count vectors where the choices cluster and they have not ended, then to the
    // branch-and-bound alone.
    const double tableBytes = CapacityTable::bytesNeeded(choices.size(), capacity);
    // Where the choices cluster, each round the enumeration of their count vectors starts again
    // with as much time as the search has taken so far, until it runs to the end: then its bound
    // holds and it has nothing more to give. The clusters are looked for only once a round has
    // not ended the search, so that the instances the first round proves pay nothing for them.
    // While the enumeration lives it holds its share of the memory limit, and the core states
    // and the capacity table the rest, so that the limit bounds them all together.
    std::optional<GroupCounts> groups;
    bool groupsLookedFor = false;
    const std::uint64_t groupBytes = limits.memoryBytes / 8 * 5;
    const auto spareBytes = [&] {
        return groups ? limits.memoryBytes - groupBytes : limits.memoryBytes;
    };
    const Deadline::Clock::time_point start = Deadline::Clock::now();
    const auto countGroups = [&](double seconds) {
        if (!groupsLookedFor)
            groups = GroupCounts::of(choices, GroupCountSizes::within(groupBytes));
        groupsLookedFor = true;
        if (!groups) return;
        const GroupCounts::Outcome outcome =
            groups->search(capacity, best, deadline.capped(seconds));
        best = outcome.search;
        if (outcome.ended) groups.reset();
    };
    const auto secondsSoFar = [&] {
        return std::chrono::duration<double>(Deadline::Clock::now() - start).count();
    };
    std::uint64_t nodes = firstRoundNodes;
    std::uint64_t bytes = firstRoundBytes;
    bool tableTried = false;
    std::optional<CoreStates> core(std::in_place, sorted, capacity);
    for (bool lastRound = false; !lastRound; nodes *= nodeGrowth, bytes *= memoryGrowth) {
        lastRound = bytes >= limits.memoryBytes || bytes > UINT64_MAX / memoryGrowth;
        best = BranchAndBound::solve(sorted, capacity, best, deadline, nodes);
        if (best.proven || deadline.passed()) return best;
        if (nodes == firstRoundNodes)
            best = withCardinalityBound(choices, sorted, capacity, best, deadline);
        if (best.proven) return best;
        best = core->advance(best, deadline, std::min(bytes, spareBytes()));
        if (best.proven || deadline.passed()) return best;
        countGroups(secondsSoFar());
        if (best.proven || deadline.passed()) return best;
        if (tableTried || tableBytes > static_cast<double>(std::min(bytes, spareBytes()))) continue;
        tableTried = true;
        core.reset();  // the table ends the search: its memory is the core's
        try {
            if (auto table = CapacityTable::solve(choices, capacity, deadline)) return *table;
            return best;
        } catch (const std::bad_alloc&) {
            // A limit above what the machine can give: search without the table.
            core.emplace(sorted, capacity);
        }
    }
    countGroups(std::numeric_limits<double>::infinity());
    if (best.proven || deadline.passed()) return best;
    return BranchAndBound::solve(sorted, capacity, best, deadline);
}

ChoiceSearch searchChoices(const std::vector<OpenChoice>& choices, std::int64_t givenCapacity,
                           std::int64_t toBeat, const SolverLimits& limits,
                           const Deadline& deadline);

// The search over the choices the narrowing left open, its packing joined to the decisions the
// narrowing kept; `best` where it finds nothing worth more.
ChoiceSearch searchNarrowed(const NarrowedChoices& narrow, std::int64_t capacity, ChoiceSearch best,
                            const SolverLimits& limits, const Deadline& deadline) {
    const ChoiceSearch rest = searchChoices(narrow.open, capacity - narrow.packedWeight,
                                            best.value - narrow.packedValue, limits, deadline);
    best.proven = rest.proven;
    best.upperBound = std::max(best.value, narrow.packedValue + rest.upperBound);
    if (narrow.packedValue + rest.value <= best.value) return best;
    best.value = narrow.packedValue + rest.value;
    best.taken = narrow.packed;
    for (std::size_t k = 0; k < narrow.open.size(); ++k)
        if (rest.taken[k]) best.taken[narrow.open[k].item] = true;
    return best;
}

// The search over the bundles of choices alike, its packing turned into one of the choices;
// `best` where it finds nothing worth more.
ChoiceSearch searchBundled(const BundledChoices& bundled, std::size_t choiceCount,
                           std::int64_t capacity, ChoiceSearch best, const SolverLimits& limits,
                           const Deadline& deadline) {
    const ChoiceSearch inBundles =
        searchChoices(bundled.bundles, capacity, best.value, limits, deadline);
    best.proven = inBundles.proven;
    best.upperBound = std::max(best.value, inBundles.upperBound);
    if (inBundles.value <= best.value) return best;
    best.value = inBundles.value;
    best.taken = bundled.choicesTaken(inBundles.taken, choiceCount);
    return best;
}

// A packing worth `toBeat` is known elsewhere: a search below it claims that value, whatever its
// packing.
ChoiceSearch atLeast(ChoiceSearch search, std::int64_t toBeat) {
    if (search.value >= toBeat) return search;
    search.value = toBeat;
    search.proven = search.value >= search.upperBound;
    return search;
}

// The best packing worth more than `toBeat`, or a search whose value is `toBeat` and whose
// packing is not one where none is (or where the one found is worth no more).
ChoiceSearch searchChoices(const std::vector<OpenChoice>& choices, std::int64_t givenCapacity,
                           std::int64_t toBeat, const SolverLimits& limits,
                           const Deadline& deadline) {
    const std::int64_t capacity = usableCapacity(choices, givenCapacity);
    if (auto all = everythingFits(choices, capacity)) return *all;

    // Every packing worth more than the best keeps the decisions the bounds fix: the search
    // goes on over the rest, where they are few enough to make that pay; first without a sort.
    ChoiceSearch cheap;
    if (auto atSplit = deadline.passed()
                           ? std::nullopt
                           : NarrowedChoices::atSplit(choices, capacity, toBeat, cheap)) {
        cheap = atLeast(cheap, toBeat);
        if (cheap.proven) return cheap;
        return searchNarrowed(*atSplit, capacity, cheap, limits, deadline);
    }

    const RatioSortedChoices sorted(choices);
    const ChoiceSearch best = atLeast(sorted.greedy(capacity), toBeat);
    if (best.proven || deadline.passed()) return best;
    if (auto narrow = NarrowedChoices::byForcedBounds(choices, sorted, capacity, best.value))
        return searchNarrowed(*narrow, capacity, best, limits, deadline);
    if (auto bundled = BundledChoices::of(sorted))
        return searchBundled(*bundled, choices.size(), capacity, best, limits, deadline);
    return searchInRounds(choices, sorted, capacity, best, limits, deadline);
}

// The choices of numbers past the 32-bit range: every sum and product in 128 bits, searched by
// the greedy packing and the branch-and-bound, which need no more.
BasicChoiceSearch<Total> searchWideChoices(const std::vector<OpenChoice>& choices, Total capacity,
                                           const Deadline& deadline) {
    const BasicRatioSortedChoices<Total> sorted(choices);
    const BasicChoiceSearch<Total> best = sorted.greedy(capacity);
    if (best.proven || deadline.passed()) return best;
    return BasicBranchAndBound<Total>::solve(sorted, capacity, best, deadline);
}

template <class Amount>
KnapsackSolution solutionOf(const std::vector<WideItem>& items, const ReducedProblem& problem,
                            const BasicChoiceSearch<Amount>& search) {
    KnapsackSolution solution;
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

}  // namespace

KnapsackSolution solveKnapsack(const std::vector<WideItem>& items, std::int64_t capacity,
                               const SolverLimits& limits, const Deadline& deadline) {
    const ReducedProblem problem(items, capacity);
    if (!problem.feasible()) return {};
    if (!problem.narrow())
        return solutionOf(
            items, problem,
            searchWideChoices(problem.choices(), problem.remainingCapacity(), deadline));
    const auto room = static_cast<std::int64_t>(problem.remainingCapacity());
    return solutionOf(items, problem, searchChoices(problem.choices(), room, 0, limits, deadline));
}

KnapsackSolution solveKnapsack(const std::vector<WideItem>& items, std::int64_t capacity,
                               const SolverLimits& limits) {
    return solveKnapsack(items, capacity, limits, Deadline(limits.seconds));
}

KnapsackSolution solveKnapsack(const std::vector<KnapsackItem>& items, std::int32_t capacity,
                               const SolverLimits& limits) {
    return solveKnapsack(widened(items), capacity, limits);
}
