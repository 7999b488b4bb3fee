#include "optimum/solveKnapsack.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "optimum/branchAndBound.h"
#include "optimum/capacityTable.h"
#include "optimum/cardinalityBound.h"
#include "optimum/coreStates.h"
#include "optimum/deadline.h"
#include "optimum/ratioSortedChoices.h"
#include "optimum/reducedProblem.h"
#include "optimum/shiftedRelaxation.h"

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
    // goes to the branch-and-bound alone.
    const double tableBytes = CapacityTable::bytesNeeded(choices.size(), capacity);
    std::uint64_t nodes = firstRoundNodes;
    std::uint64_t bytes = firstRoundBytes;
    bool tableTried = false;
    CoreStates core(sorted, capacity);
    for (bool lastRound = false; !lastRound; nodes *= nodeGrowth, bytes *= memoryGrowth) {
        lastRound = bytes >= limits.memoryBytes || bytes > UINT64_MAX / memoryGrowth;
        const std::uint64_t roundBytes = std::min(bytes, limits.memoryBytes);
        best = BranchAndBound::solve(sorted, capacity, best, deadline, nodes);
        if (best.proven || deadline.passed()) return best;
        if (nodes == firstRoundNodes)
            best = withCardinalityBound(choices, sorted, capacity, best, deadline);
        if (best.proven) return best;
        best = core.advance(best, deadline, roundBytes);
        if (best.proven || deadline.passed()) return best;
        if (tableTried || tableBytes > static_cast<double>(roundBytes)) continue;
        tableTried = true;
        try {
            if (auto table = CapacityTable::solve(choices, capacity, deadline)) return *table;
            return best;
        } catch (const std::bad_alloc&) {
            // A limit above what the machine can give: search without the table.
        }
    }
    return BranchAndBound::solve(sorted, capacity, best, deadline);
}

// The choices whose other decision than the break packing's can still lead past `toBeat` by
// the LP bound, with the decisions of the rest, which every packing worth more keeps.
struct Narrowed {
    std::vector<OpenChoice> open;  // item: the choice's place among those narrowed
    std::vector<bool> packed;      // the decisions kept, by the choices' places
    std::int64_t packedValue = 0;
    std::int64_t packedWeight = 0;
};

Narrowed narrowed(const std::vector<OpenChoice>& choices, const RatioSortedChoices& sorted,
                  std::int64_t capacity, std::int64_t toBeat) {
    const std::size_t breakAt = sorted.breakChoice(capacity);
    std::vector<bool> keptSorted(sorted.size());
    std::vector<bool> packedSorted(sorted.size());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        keptSorted[k] = sorted.otherDecisionBound(k, capacity, breakAt) <= toBeat;
        packedSorted[k] = keptSorted[k] && k < breakAt;
    }
    const std::vector<bool> kept = sorted.inGivenOrder(keptSorted);
    Narrowed result;
    result.packed = sorted.inGivenOrder(packedSorted);
    for (std::size_t k = 0; k < choices.size(); ++k) {
        if (!kept[k]) {
            result.open.push_back({choices[k].value, choices[k].weight, k});
        } else if (result.packed[k]) {
            result.packedValue += choices[k].value;
            result.packedWeight += choices[k].weight;
        }
    }
    return result;
}

using Wide = ShiftedRelaxation::Wide;

// The choices closest in ratio to the split the greedy packing is made of: past them it
// rarely packs anything the room left would not take in any order.
constexpr std::size_t greedyCoreSize = 128;

// The same narrowing before any sort, at the ratio where the LP optimum splits a choice, found by
// partitions in linear expected time: taking the other decision for a choice costs the LP at
// least the distance of its value from that ratio times its weight (Dembo and Hammer's bound).
// That is weaker than the bound with the decision forced, but found in one pass where the sort
// would take most of the time. `packing` gets what it is tested against: every choice richer than
// the split, then the greedy packing of the choices closest to it in ratio, and last that of
// those of the rest light enough for the room left.
struct SplitNarrowing {
    Narrowed narrowed;
    ChoiceSearch packing;
};

// Narrowing pays once it keeps fewer than this share of the choices: each round costs a sort
// of those left, and below that share the rounds soon end.
constexpr std::size_t narrowingShare = 2;

std::optional<SplitNarrowing> narrowedAtSplit(const std::vector<OpenChoice>& choices,
                                              std::int64_t capacity, std::int64_t toBeat) {
    const ShiftedRelaxation::Optimum lp = ShiftedRelaxation().solve(choices, capacity, 0, 0);
    const Wide splitValue = lp.split.value;
    const Wide splitWeight = lp.split.weight;
    const auto magnitude = [](Wide x) { return x < 0 ? -x : x; };
    // Positive for the choices richer than the split, negative for the poorer, times its weight.
    const auto gainOf = [&](const OpenChoice& c) {
        return Wide(c.value) * splitWeight - splitValue * c.weight;
    };
    // Even a packing one short of the LP bound, the best that would leave anything to prove,
    // keeps these open: where they are too many no packing found here can make narrowing pay.
    const Wide lpTimesWeight = lp.wholeValue * splitWeight + lp.splitRoom * splitValue;
    const Wide hopeful = Wide(static_cast<std::int64_t>(lp.value)) * splitWeight;
    std::vector<Wide> gains;
    gains.reserve(choices.size());
    std::size_t leftOpen = 0;
    for (const OpenChoice& c : choices) {
        gains.push_back(gainOf(c));
        leftOpen += lpTimesWeight - magnitude(gains.back()) >= hopeful;
        if (narrowingShare * leftOpen >= choices.size()) return std::nullopt;
    }
    const auto distance = [&](std::size_t k) { return magnitude(gains[k]); };

    // Closeness in ratio only picks the choices the packing is made of, so a double will do.
    struct Near {
        double distance;
        std::size_t choice;
    };
    std::vector<Near> near;
    near.reserve(choices.size());
    for (std::size_t k = 0; k < choices.size(); ++k)
        near.push_back(
            {static_cast<double>(distance(k)) / static_cast<double>(choices[k].weight), k});
    const std::size_t coreSize = std::min(greedyCoreSize, near.size());
    std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(coreSize) - 1,
                     near.end(),
                     [](const Near& a, const Near& b) { return a.distance < b.distance; });
    std::vector<std::size_t> core;
    for (std::size_t i = 0; i < coreSize; ++i) core.push_back(near[i].choice);
    std::vector<bool> inCore(choices.size(), false);
    for (std::size_t k : core) inCore[k] = true;
    const auto richerFirst = [&](std::size_t a, std::size_t b) {
        return choices[a].value * choices[b].weight > choices[b].value * choices[a].weight;
    };
    std::sort(core.begin(), core.end(), richerFirst);

    ChoiceSearch packing{false, 0, static_cast<std::int64_t>(lp.value),
                         std::vector<bool>(choices.size(), false)};
    std::int64_t room = capacity;
    const auto pack = [&](std::size_t k) {
        if (packing.taken[k] || choices[k].weight > room) return;
        packing.taken[k] = true;
        packing.value += choices[k].value;
        room -= choices[k].weight;
    };
    for (std::size_t k = 0; k < choices.size(); ++k)
        if (!inCore[k] && gains[k] > 0) pack(k);
    for (std::size_t k : core) pack(k);
    std::vector<std::size_t> fitting;
    for (std::size_t k = 0; k < choices.size(); ++k)
        if (!packing.taken[k] && choices[k].weight <= room) fitting.push_back(k);
    std::sort(fitting.begin(), fitting.end(), richerFirst);
    for (std::size_t k : fitting) pack(k);

    const Wide beating = (Wide(std::max(toBeat, packing.value)) + 1) * splitWeight;
    Narrowed result;
    result.packed.assign(choices.size(), false);
    for (std::size_t k = 0; k < choices.size(); ++k) {
        const OpenChoice& c = choices[k];
        if (lpTimesWeight - distance(k) >= beating) {
            result.open.push_back({c.value, c.weight, k});
        } else if (gains[k] > 0) {
            result.packed[k] = true;
            result.packedValue += c.value;
            result.packedWeight += c.weight;
        }
    }
    if (narrowingShare * result.open.size() >= choices.size()) return std::nullopt;
    return SplitNarrowing{std::move(result), std::move(packing)};
}

ChoiceSearch searchChoices(const std::vector<OpenChoice>& choices, std::int64_t givenCapacity,
                           std::int64_t toBeat, const SolverLimits& limits,
                           const Deadline& deadline);

// The search over the choices the narrowing left open, its packing joined to the decisions the
// narrowing kept; `best` where it finds nothing worth more.
ChoiceSearch searchNarrowed(const Narrowed& narrow, std::int64_t capacity, ChoiceSearch best,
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
    if (auto atSplit =
            deadline.passed() ? std::nullopt : narrowedAtSplit(choices, capacity, toBeat)) {
        const ChoiceSearch cheap = atLeast(atSplit->packing, toBeat);
        if (cheap.proven) return cheap;
        return searchNarrowed(atSplit->narrowed, capacity, cheap, limits, deadline);
    }

    const RatioSortedChoices sorted(choices);
    const ChoiceSearch best = atLeast(sorted.greedy(capacity), toBeat);
    if (best.proven || deadline.passed()) return best;
    const Narrowed narrow = narrowed(choices, sorted, capacity, best.value);
    if (narrowingShare * narrow.open.size() < choices.size())
        return searchNarrowed(narrow, capacity, best, limits, deadline);
    return searchInRounds(choices, sorted, capacity, best, limits, deadline);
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
        searchChoices(problem.choices(), problem.remainingCapacity(), 0, limits, deadline);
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
