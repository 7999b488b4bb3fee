#include "app/knapsackProblem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "random/eoRng.h"
#include "support/individuals.h"
#include "support/loadedInstance.h"

namespace {

class KnapsackFitness : public testing::Test {
  protected:
    void SetUp() override { itemTable[3] = {1000, 1}; }  // beyond the instance: never counted

    LoadedInstance instance;
};

TEST_F(KnapsackFitness, ValueOfFeasibleSelectionsAndZeroOtherwise) {
    struct Case {
        std::string genes;
        int capacity;
        double fitness;
    };
    const Case cases[] = {
        {"000", 10, 0},   {"000", -1, 0},  // nothing packed weighs 0, more than a negative capacity
        {"110", 10, 110},                  // weight 9 fits
        {"101", 11, 100},                  // weight equal to the capacity fits
        {"101", 10, 0},                    // one unit over
        {"1111", 10, 0},  // genes past the item count are ignored: 60 + 50 + 40 weighs 15
        {"11", 10, 110},  // fewer genes than items
    };
    for (const Case& c : cases) {
        capacity = c.capacity;
        EXPECT_EQ(c.fitness, knapsackFitness(bitsFrom(c.genes))) << c.genes << " / " << c.capacity;
    }
}

TEST_F(KnapsackFitness, SignedValuesAndSumsBeyondThirtyTwoBits) {
    itemTable[0] = {-7, -3};
    itemTable[1] = {2000000000, 1};
    itemTable[2] = {2000000000, 1};
    capacity = 0;
    EXPECT_EQ(-7.0, knapsackFitness(bitsFrom("100")));
    capacity = 2;
    EXPECT_EQ(4000000000.0, knapsackFitness(bitsFrom("011")));
}

// The plain definition: every gene below the item count, one at a time, in 64-bit sums.
double plainFitness(const eoBit<double>& genes) {
    std::int64_t value = 0;
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(itemCount, genes.size()); ++i)
        if (genes[i]) value += itemTable[i].value, weight += itemTable[i].weight;
    return weight > capacity ? 0.0 : static_cast<double>(value);
}

// Word-wide sums of packed items must give the plain sum for every length around the word
// boundaries, signed items, and instances whose totals leave the 32-bit range (where the packed
// words cannot hold both sums).
TEST_F(KnapsackFitness, WordWideSumsMatchThePlainSum) {
    struct Case {
        const char* name;
        std::int32_t low;
        std::int32_t high;
    };
    const Case cases[] = {
        {"small positive", 1, 1000},
        {"signed", -1000, 1000},
        {"packed totals just inside", -2000000, 2000000},
        {"totals past 32 bits", -2000000000, 2000000000},
        {"the whole 32-bit range", INT32_MIN, INT32_MAX},
    };
    eoRng generator(11);
    const auto draw = [&](const Case& c) {
        const auto span = static_cast<std::uint32_t>(std::int64_t(c.high) - c.low + 1);
        return static_cast<std::int32_t>(c.low + std::int64_t(generator.indexBelow(span)));
    };
    for (const Case& c : cases) {
        for (std::uint32_t items : {1u, 63u, 64u, 65u, 130u, 1000u}) {
            itemTable.resize(std::max<std::size_t>(items, 100));
            std::int64_t weights = 0;
            for (std::uint32_t i = 0; i < items; ++i) {
                itemTable[i] = {draw(c), draw(c)};
                weights += itemTable[i].weight;
            }
            itemCount = items;
            for (std::uint32_t genes : {items, items - 1, items + 3}) {
                for (double density : {0.0, 0.1, 0.5, 1.0}) {
                    eoBit<double> individual(genes);
                    for (std::size_t i = 0; i < genes; ++i)
                        individual[i] = generator.chance(density);
                    for (std::int64_t limit : {weights / 2, weights, std::int64_t(INT32_MAX)}) {
                        capacity = static_cast<std::int32_t>(
                            std::clamp<std::int64_t>(limit, INT32_MIN, INT32_MAX));
                        ASSERT_EQ(plainFitness(individual), knapsackFitness(individual))
                            << c.name << ", " << items << " items, " << genes << " genes";
                    }
                }
            }
        }
    }
}

// Long strings of extreme items, every gene set: sums of this many half-words leave 32 bits
// unless they are widened on the way, and the extremes split into the largest half-words there are.
TEST_F(KnapsackFitness, LongStringsOfExtremeItemsSumExactly) {
    struct Case {
        const char* name;
        KnapsackItem item;
    };
    const Case cases[] = {
        {"largest", {INT32_MAX, INT32_MAX}},
        {"smallest", {INT32_MIN, INT32_MIN}},
        {"minus one", {-1, -1}},
        {"largest value, smallest weight", {INT32_MAX, INT32_MIN}},
    };
    constexpr std::uint32_t items = 600001;
    for (const Case& c : cases) {
        itemTable.assign(items, c.item);
        itemCount = items;
        eoBit<double> individual(items, true);
        capacity = INT32_MAX;
        ASSERT_EQ(plainFitness(individual), knapsackFitness(individual)) << c.name;
        const KnapsackTotals totals = knapsackTotals(individual);
        EXPECT_EQ(std::int64_t(items) * c.item.value, totals.value) << c.name;
        EXPECT_EQ(std::int64_t(items) * c.item.weight, totals.weight) << c.name;
    }
}

// Two edges of the packed sums. At exactly 2^31 of weight magnitudes the packed words no longer
// hold both totals: two items of weight 2^30 weigh 2^31, over any capacity below it, where the
// packed low half would read -2^31. And genes left behind in the last word by a shrinking
// resize lie past the individual's end, so they pack nothing.
TEST_F(KnapsackFitness, PackedSumsStopAtTheirExactnessBoundAndTheLastGene) {
    itemTable[0] = {1, 1 << 30};
    itemTable[1] = {2, 1 << 30};
    itemCount = 2;
    capacity = 0;
    EXPECT_EQ(0.0, knapsackFitness(bitsFrom("11")));

    itemTable[0] = {60, 5};
    itemTable[1] = {50, 4};
    itemCount = 3;
    capacity = 100;
    eoBit<double> shrunk = bitsFrom("111");
    shrunk.resize(2);
    EXPECT_EQ(110.0, knapsackFitness(shrunk));
}

// The globals change between runs and tests write them directly: an item changed in place, the
// count unchanged, must be seen by the next call.
TEST_F(KnapsackFitness, AnItemChangedInPlaceIsSeenAtTheNextCall) {
    const eoBit<double> genes = bitsFrom("110");
    EXPECT_EQ(110.0, knapsackFitness(genes));
    itemTable[1] = {-50, 4};
    EXPECT_EQ(10.0, knapsackFitness(genes));
    itemTable[1] = {50, 6};
    EXPECT_EQ(0.0, knapsackFitness(genes));
    itemTable[0] = {2000000000, 2};
    itemTable[1] = {2000000000, 3};
    EXPECT_EQ(4000000000.0, knapsackFitness(genes));
}

}  // namespace
