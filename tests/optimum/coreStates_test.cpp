#include "optimum/coreStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "optimum/capacityTable.h"
#include "support/bruteForceOptimum.h"
#include "support/selectionTotals.h"

// Every allocation of this test program goes through a header that keeps its size, so that the
// bytes live during one call, and their peak, can be counted.
namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

constexpr std::size_t headerBytes = 16;

struct Header {
    std::size_t size;
    bool counted;
};

void* allocate(std::size_t size) {
    void* block = std::malloc(size + headerBytes);
    if (!block) throw std::bad_alloc();
    const bool counted = counting.load();
    *static_cast<Header*>(block) = {size, counted};
    if (counted) {
        const std::int64_t now = liveBytes += static_cast<std::int64_t>(size);
        std::int64_t peak = peakBytes.load();
        while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
        }
    }
    return static_cast<char*>(block) + headerBytes;
}

void release(void* pointer) {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - headerBytes;
    const Header header = *static_cast<Header*>(block);
    if (header.counted) liveBytes -= static_cast<std::int64_t>(header.size);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
// The non-throwing forms too: some runtimes (the sanitizers') give them allocators of their own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }

namespace {

// The most bytes allocated and not yet freed at any one time during `call`.
template <class Call>
std::int64_t peakLiveBytes(const Call& call) {
    liveBytes = 0;
    peakBytes = 0;
    counting = true;
    call();
    counting = false;
    return peakBytes.load();
}

// Strongly correlated choices: the states grow far past a small limit before the proof.
std::vector<OpenChoice> stronglyCorrelated(std::size_t count) {
    std::mt19937 draw(3);
    std::uniform_int_distribution<std::int64_t> weight(1, 10000);
    std::vector<OpenChoice> choices(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t w = weight(draw);
        choices[k] = {w + 1000, w, k};
    }
    return choices;
}

// 500 strongly correlated choices under half their total weight: past the small limits below and
// the quick searches, and proven by the core states with room enough.
struct HalfFull {
    std::vector<OpenChoice> choices = stronglyCorrelated(500);
    RatioSortedChoices sorted{choices};
    std::int64_t capacity = totalWeight(choices) / 2;
    ChoiceSearch greedy = sorted.greedy(capacity);

    static std::int64_t totalWeight(const std::vector<OpenChoice>& choices) {
        std::int64_t total = 0;
        for (const OpenChoice& c : choices) total += c.weight;
        return total;
    }
};

// What the search keeps beside its states and records (flags and orders per choice) is small
// next to the limits tried; the states and records themselves must stay within the limit.
TEST(CoreStates, PeakLiveMemoryStaysWithinTheLimit) {
    const HalfFull half;
    const Deadline none(60.0);
    constexpr std::int64_t besideStates = 64 << 10;
    for (std::uint64_t limit : {std::uint64_t{256} << 10, std::uint64_t{1} << 20}) {
        SCOPED_TRACE(limit);
        ChoiceSearch search;
        const std::int64_t peak = peakLiveBytes([&] {
            search = CoreStates::solve(half.sorted, half.capacity, half.greedy, none, limit);
        });
        EXPECT_FALSE(search.proven);  // the limit was reached
        EXPECT_LE(peak, static_cast<std::int64_t>(limit) + besideStates);
        EXPECT_GE(peak, static_cast<std::int64_t>(limit) / 4);
    }
}

}  // namespace

// Stopped by a small limit, the same states go on under a larger one to the optimum a single
// run finds, and a better packing handed in between is kept where the states find none better.
TEST(CoreStates, GoesOnFromWhereAMemoryLimitStoppedIt) {
    const HalfFull half;
    const Deadline none(60.0);
    constexpr std::uint64_t manyBytes = std::uint64_t{64} << 20;
    const ChoiceSearch once =
        CoreStates::solve(half.sorted, half.capacity, half.greedy, none, manyBytes);
    ASSERT_TRUE(once.proven);

    CoreStates core(half.sorted, half.capacity);
    ChoiceSearch result = half.greedy;
    for (std::uint64_t limit : {std::uint64_t{1} << 10, std::uint64_t{4} << 10}) {
        result = core.advance(result, none, limit);
        EXPECT_FALSE(result.proven) << limit;
        EXPECT_GE(result.upperBound, once.value);
    }
    ASSERT_LT(result.value, once.value);
    result = core.advance({false, once.value, result.upperBound, once.taken}, none, manyBytes);
    EXPECT_TRUE(result.proven);
    EXPECT_EQ(once.value, result.value);
    const SelectionTotals<> packed = selectionTotals(half.choices, result.taken);
    EXPECT_EQ(once.value, packed.value);
    EXPECT_LE(packed.weight, half.capacity);
}

namespace {

// Values from weights by the rules of the families where the states' bounds are put to work:
// a concave circle (the lighter a choice the more it is worth per unit, and no choice after
// the core fits in what a state has left), values a constant above the weights or below them,
// and values rounded up to a multiple of three.
struct Family {
    const char* name;
    OpenChoice (*make)(std::int64_t drawn, std::int64_t range, std::size_t k);
};

const Family families[] = {
    {"circle",
     [](std::int64_t w, std::int64_t r, std::size_t k) {
         const double x = static_cast<double>(w - 2 * r);
         const double twoR = 2.0 * static_cast<double>(r);
         return OpenChoice{static_cast<std::int64_t>(2.0 / 3.0 * std::sqrt(twoR * twoR - x * x)), w,
                           k};
     }},
    {"strongly",
     [](std::int64_t w, std::int64_t r, std::size_t k) {
         return OpenChoice{w + r / 10, w, k};
     }},
    {"inverse strongly",
     [](std::int64_t v, std::int64_t r, std::size_t k) {
         return OpenChoice{v, v + r / 10, k};
     }},
    {"profit ceiling",
     [](std::int64_t w, std::int64_t, std::size_t k) {
         return OpenChoice{3 * ((w + 2) / 3), w, k};
     }},
};

std::vector<OpenChoice> drawChoices(const Family& family, std::size_t count, std::int64_t range,
                                    std::mt19937& draw) {
    std::uniform_int_distribution<std::int64_t> drawn(1, range);
    std::vector<OpenChoice> choices(count);
    for (std::size_t k = 0; k < count; ++k) choices[k] = family.make(drawn(draw), range, k);
    return choices;
}

// Every fifth of the total weight from a tenth to nine tenths.
std::vector<std::int64_t> capacities(const std::vector<OpenChoice>& choices) {
    std::int64_t total = 0;
    for (const OpenChoice& c : choices) total += c.weight;
    return {total / 10, total / 3, total / 2, 2 * total / 3, 9 * total / 10};
}

// The optimum found and proven from nothing and from the greedy packing, its packing worth it
// and fitting; stopped by memory limits far too small, the bound left open still holds.
void expectOptimum(const std::vector<OpenChoice>& choices, std::int64_t capacity,
                   std::int64_t optimum) {
    const Deadline none(60.0);
    constexpr std::uint64_t manyBytes = std::uint64_t{64} << 20;
    const RatioSortedChoices sorted(choices);
    const ChoiceSearch nothing{false, 0, std::numeric_limits<std::int64_t>::max(),
                               std::vector<bool>(choices.size(), false)};
    for (const ChoiceSearch& start : {nothing, sorted.greedy(capacity)}) {
        const ChoiceSearch search = CoreStates::solve(sorted, capacity, start, none, manyBytes);
        EXPECT_TRUE(search.proven);
        EXPECT_EQ(optimum, search.value);
        const SelectionTotals<> packed = selectionTotals(choices, search.taken);
        EXPECT_EQ(optimum, packed.value);
        EXPECT_LE(packed.weight, capacity);
        for (std::uint64_t fewBytes : {std::uint64_t{256}, std::uint64_t{1} << 10}) {
            const ChoiceSearch cut = CoreStates::solve(sorted, capacity, start, none, fewBytes);
            EXPECT_GE(cut.upperBound, optimum) << fewBytes;
            EXPECT_LE(cut.value, optimum) << fewBytes;
        }
    }
}

}  // namespace

// The states' bounds (the ratios at the core's edges, and the lightest choice after the core
// packed whole where none fits in the room) never cut off the optimum: against brute force on
// small instances, and against the capacity table where the core takes many blocks of decisions.
TEST(CoreStates, TheBoundsNeverCutOffTheOptimum) {
    std::mt19937 draw(19);
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        for (std::size_t count : {6u, 11u, 16u}) {
            for (int round = 0; round < 8; ++round) {
                const std::vector<OpenChoice> choices = drawChoices(family, count, 1000, draw);
                for (std::int64_t capacity : capacities(choices)) {
                    SCOPED_TRACE(std::to_string(count) + " choices, capacity " +
                                 std::to_string(capacity));
                    expectOptimum(choices, capacity, *bruteForceOptimum(choices, capacity));
                }
            }
        }
        // Forty choices: often enough, the best packing turns up only after a block closed.
        for (std::size_t count : {40u, 40u, 40u, 40u, 40u, 40u, 40u, 40u, 40u, 40u, 60u, 200u}) {
            const std::vector<OpenChoice> choices = drawChoices(family, count, 1000, draw);
            for (std::int64_t capacity : capacities(choices)) {
                SCOPED_TRACE(std::to_string(count) + " choices, capacity " +
                             std::to_string(capacity));
                const auto table = CapacityTable::solve(choices, capacity, Deadline(60.0));
                ASSERT_TRUE(table);
                expectOptimum(choices, capacity, table->value);
            }
        }
    }
}

namespace {

struct Sum {
    std::int64_t weight;
    std::int64_t value;
};

// Every (weight, value) that some of `choices` sum to, by increasing weight: each choice merges
// the sums without it with those sums and it, so no sort is needed.
std::vector<Sum> sortedSums(std::span<const OpenChoice> choices) {
    std::vector<Sum> sums = {{0, 0}};
    std::vector<Sum> with;
    std::vector<Sum> merged;
    const auto lighter = [](const Sum& a, const Sum& b) { return a.weight < b.weight; };
    for (const OpenChoice& c : choices) {
        with.clear();
        for (const Sum& sum : sums) with.push_back({sum.weight + c.weight, sum.value + c.value});
        merged.resize(2 * sums.size());
        std::merge(sums.begin(), sums.end(), with.begin(), with.end(), merged.begin(), lighter);
        sums.swap(merged);
    }
    return sums;
}

// The optimum by both halves' sums at any capacity: for every sum of the first half, the best
// sum of the second that fits beside it, found by one sweep down the second as the first grows
// heavier. Exact for any positive weights, for as many choices as twice what 2^k sums allow.
class SplitOptimum {
  public:
    explicit SplitOptimum(const std::vector<OpenChoice>& choices) {
        const std::span<const OpenChoice> all(choices);
        first = sortedSums(all.first(all.size() / 2));
        second = sortedSums(all.subspan(all.size() / 2));
        for (std::size_t i = 1; i < second.size(); ++i)
            second[i].value = std::max(second[i].value, second[i - 1].value);
    }

    std::int64_t at(std::int64_t capacity) const {
        std::int64_t best = 0;
        std::size_t fitting = second.size();
        for (const Sum& sum : first) {
            while (fitting > 0 && second[fitting - 1].weight > capacity - sum.weight) --fitting;
            if (fitting == 0) break;
            best = std::max(best, sum.value + second[fitting - 1].value);
        }
        return best;
    }

  private:
    std::vector<Sum> first;
    std::vector<Sum> second;
};

}  // namespace

// Thirty-six choices with values and weights up to 10^6: the states grow to thousands, so that
// the gains in whole choices are tabled while the best packing is still below the optimum
// (searched from nothing and from the greedy packing). Against both halves' sums.
TEST(CoreStates, TheGainsInWholeChoicesNeverCutOffTheOptimum) {
    std::mt19937 draw(37);
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        for (int round = 0; round < 6; ++round) {
            const std::vector<OpenChoice> choices = drawChoices(family, 36, 1000000, draw);
            const SplitOptimum optimum(choices);
            for (std::int64_t capacity : capacities(choices)) {
                SCOPED_TRACE(std::to_string(round) + ", capacity " + std::to_string(capacity));
                expectOptimum(choices, capacity, optimum.at(capacity));
            }
        }
    }
}

// 150 choices drawn with the seed 2, values 100,000 above their weights, one more than half their
// total as capacity. With weights from 100,000 to a million the best packing is found while its
// records lie in a closed block, and the records fill and are compacted after that; with weights
// from 1, the records of states reach back over several blocks when they are compacted at every
// close. Either way the packing handed back must be worth the value reported, and the indexes
// the compaction leaves must hold up (the tests' compaction checks them).
TEST(CoreStates, CompactedRecordsKeepTheBestPackingTheirOwn) {
    const struct {
        std::int64_t lightest;
        std::int64_t optimum;
    } cases[] = {{100000, 51775149}, {1, 48483535}};
    const Deadline none(60.0);
    for (const auto& c : cases) {
        std::mt19937 draw(2);
        std::uniform_int_distribution<std::int64_t> weight(c.lightest, 1000000);
        std::vector<OpenChoice> choices(150);
        std::int64_t total = 0;
        for (std::size_t k = 0; k < choices.size(); ++k) {
            const std::int64_t w = weight(draw);
            choices[k] = {w + 100000, w, k};
            total += w;
        }
        const std::int64_t capacity = total / 2 + 1;
        const RatioSortedChoices sorted(choices);
        for (const auto compaction :
             {CoreStates::Compaction::whenFull, CoreStates::Compaction::atEveryBlockClose}) {
            SCOPED_TRACE(std::to_string(c.lightest) +
                         (compaction == CoreStates::Compaction::whenFull
                              ? " compacted when full"
                              : " compacted at every close"));
            CoreStates core(sorted, capacity, compaction);
            ChoiceSearch search;
            ASSERT_NO_THROW(
                search = core.advance(sorted.greedy(capacity), none, std::uint64_t{64} << 20));
            EXPECT_TRUE(search.proven);
            EXPECT_EQ(c.optimum, search.value);
            const SelectionTotals packed = selectionTotals(choices, search.taken);
            EXPECT_EQ(search.value, packed.value);
            EXPECT_LE(packed.weight, capacity);
        }
    }
}
