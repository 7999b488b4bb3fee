#include "app/knapsackEval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "random/eoRng.h"
#include "support/individuals.h"
#include "support/loadedInstance.h"

namespace {

constexpr std::int32_t halfMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t halfMax = std::numeric_limits<std::int16_t>::max();

// The definition: every gene below the item count that the table holds, one at a time, in 64-bit
// sums.
KnapsackTotals plainTotals(const eoBit<double>& genes) {
    KnapsackTotals totals;
    const std::size_t items = std::min<std::size_t>(itemCount, itemTable.size());
    for (std::size_t i = 0; i < std::min(items, genes.size()); ++i)
        if (genes[i]) totals.value += itemTable[i].value, totals.weight += itemTable[i].weight;
    return totals;
}

double plainFitness(const eoBit<double>& genes) {
    const KnapsackTotals totals = plainTotals(genes);
    return totals.weight > capacity ? 0.0 : static_cast<double>(totals.value);
}

void load(const std::vector<KnapsackItem>& items) {
    itemTable = items;
    itemTable.resize(std::max<std::size_t>(items.size(), 100));
    itemCount = static_cast<std::uint32_t>(items.size());
}

// Checks one evaluator, made from the loaded instance, against the definition.
void expectPlainSums(const KnapsackEval& eval, const eoBit<double>& genes,
                     const std::string& what) {
    const KnapsackTotals expected = plainTotals(genes);
    const KnapsackTotals totals = eval.totals(genes);
    EXPECT_EQ(expected.value, totals.value) << what;
    EXPECT_EQ(expected.weight, totals.weight) << what;
    EXPECT_EQ(plainFitness(genes), eval.fitness(genes)) << what;
}

class KnapsackEvaluator : public testing::Test {
  protected:
    InstanceGuard guard;
    eoRng generator{29};
};

// Lengths around the 32-item blocks and 64-gene words, with partial last words; members shorter and
// longer than the instance; the 16-bit range to both its ends.
TEST_F(KnapsackEvaluator, SixteenBitItemsSumAsThePlainSums) {
    struct Case {
        const char* name;
        std::function<std::int32_t(eoRng&)> draw;
    };
    const auto uniform = [](std::int32_t low, std::int32_t high) {
        return [=](eoRng& g) {
            return low + static_cast<std::int32_t>(g.indexBelow(std::uint32_t(high - low + 1)));
        };
    };
    const Case cases[] = {
        {"1 to 1000", uniform(1, 1000)},
        {"signed", uniform(-1000, 1000)},
        {"the whole 16-bit range", uniform(halfMin, halfMax)},
        {"only the two ends", [](eoRng& g) { return g.chance(0.5) ? halfMin : halfMax; }},
    };
    for (const Case& c : cases) {
        for (std::uint32_t items :
             {1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 96u, 97u, 127u, 128u, 129u, 1000u}) {
            std::vector<KnapsackItem> table(items);
            std::int64_t weights = 0;
            for (KnapsackItem& item : table) {
                item = {c.draw(generator), c.draw(generator)};
                weights += item.weight;
            }
            load(table);
            for (std::int64_t limit : {weights / 2, weights, std::int64_t(halfMin)}) {
                capacity = static_cast<std::int32_t>(limit);
                const KnapsackEval eval;
                ASSERT_EQ(KnapsackEval::narrowLanes(), eval.narrow()) << c.name;
                for (std::uint32_t genes : {items, items - 1, items + 1, items + 40}) {
                    for (double density : {0.0, 0.5, 1.0}) {
                        eoBit<double> member(genes);
                        for (std::size_t i = 0; i < genes; ++i)
                            member[i] = generator.chance(density);
                        expectPlainSums(eval, member,
                                        std::string(c.name) + ", " + std::to_string(items) +
                                            " items, " + std::to_string(genes) +
                                            " genes, density " + std::to_string(density));
                    }
                }
            }
        }
    }
}

// One item outside the 16-bit range anywhere makes the evaluator sum the item table itself; an
// item at either end of the range does not.
TEST_F(KnapsackEvaluator, OneItemOutsideSixteenBitsTakesTheTableItself) {
    struct Case {
        KnapsackItem odd;
        bool fits;
    };
    const Case cases[] = {
        {{halfMax, halfMin}, true},      {{halfMin, halfMax}, true}, {{halfMax + 1, 1}, false},
        {{halfMin - 1, 1}, false},       {{1, halfMax + 1}, false},  {{1, halfMin - 1}, false},
        {{INT32_MAX, INT32_MIN}, false},
    };
    constexpr std::uint32_t items = 70;
    for (const Case& c : cases) {
        for (std::uint32_t at : {0u, 33u, items - 1}) {
            std::vector<KnapsackItem> table(items, KnapsackItem{halfMax, halfMax});
            table[at] = c.odd;
            load(table);
            capacity = std::numeric_limits<std::int32_t>::max();
            const KnapsackEval eval;
            const std::string what = std::to_string(c.odd.value) + " / " +
                                     std::to_string(c.odd.weight) + " at " + std::to_string(at);
            EXPECT_EQ(c.fits && KnapsackEval::narrowLanes(), eval.narrow()) << what;
            expectPlainSums(eval, eoBit<double>(items, true), what);
        }
    }
}

// Every gene set on strings long enough that 32-bit lanes overflow unless they are widened on the
// way, however seldom: a lane takes at most 2^16 a step, so more than 2^15 steps of 32 items.
TEST_F(KnapsackEvaluator, LongStringsOfExtremeItemsSumExactly) {
    const KnapsackItem cases[] = {{halfMax, halfMax}, {halfMin, halfMin}, {halfMax, halfMin}};
    constexpr std::uint32_t items = (1u << 21) + 33;
    const eoBit<double> member(items, true);
    for (const KnapsackItem& item : cases) {
        load(std::vector<KnapsackItem>(items, item));
        capacity = std::numeric_limits<std::int32_t>::max();
        const KnapsackEval eval;
        const KnapsackTotals totals = eval.totals(member);
        EXPECT_EQ(std::int64_t(items) * item.value, totals.value) << item.value;
        EXPECT_EQ(std::int64_t(items) * item.weight, totals.weight) << item.weight;
    }
}

// Genes left behind in the last word by a shrinking resize lie past the member's end, and an item
// count past the table's end reads only the table.
TEST_F(KnapsackEvaluator, ReadsNeitherPastTheMemberNorPastTheTable) {
    load(std::vector<KnapsackItem>(100, KnapsackItem{3, 2}));
    itemCount = 150;
    capacity = 1000;
    const KnapsackEval eval;
    eoBit<double> shrunk(100, true);
    shrunk.resize(40);
    EXPECT_EQ(120.0, eval.fitness(shrunk));
    EXPECT_EQ(300.0, eval.fitness(eoBit<double>(150, true)));
}

// Through the evaluator's interface, as a run calls it: only a member whose fitness is invalid is
// evaluated.
TEST_F(KnapsackEvaluator, EvaluatesOnlyInvalidMembers) {
    const LoadedInstance instance;
    KnapsackEval eval;
    eoBit<double> member = bitsFrom("110");
    eval(member);
    EXPECT_EQ(110.0, member.fitness());
    member[1] = false;
    eval(member);
    EXPECT_EQ(110.0, member.fitness());
    member.invalidate();
    eval(member);
    EXPECT_EQ(60.0, member.fitness());
}

}  // namespace
