#include "app/knapsackProblem.h"

#include <gtest/gtest.h>

#include <string>

#include "support/individuals.h"

namespace {

class KnapsackFitness : public testing::Test {
  protected:
    void SetUp() override {
        saved = itemTable;
        itemTable.assign(100, KnapsackItem{});
        itemTable[0] = {60, 5};
        itemTable[1] = {50, 4};
        itemTable[2] = {40, 6};
        itemTable[3] = {1000, 1};  // beyond the instance: never counted
        itemCount = 3;
        capacity = 10;
    }
    void TearDown() override { itemTable = saved; }

    std::vector<KnapsackItem> saved;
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

}  // namespace
