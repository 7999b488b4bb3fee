#include "optimum/cardinalityBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "support/bruteForceOptimum.h"

namespace {

using Choices = std::vector<OpenChoice>;

const Deadline none(60.0);

// Values ten above the weights: at most two of them fit in 10, so the bound is 10 + 2 * 10,
// which the packing 4 + 6 reaches; the LP bound says 13 + 14 + 3/5 of 15 = 36.
TEST(CardinalityBound, ClosesTheGapWhereValuesAreWeightsPlusAConstant) {
    const Choices choices = {{13, 3, 0}, {14, 4, 1}, {15, 5, 2}, {16, 6, 3}};
    EXPECT_EQ(30, CardinalityBound::compute(choices, 10, 0, none));
    EXPECT_EQ(30, CardinalityBound::compute(choices, 10, 30, none));
    EXPECT_EQ(31, CardinalityBound::compute(choices, 10, 31, none));  // never below the incumbent
}

// The bound holds for every incumbent below the optimum, on the families where the counts
// bind (values following weights either way) and where they do not, up to the largest values
// and weights a choice can have.
TEST(CardinalityBound, NeverFallsBelowTheOptimum) {
    std::mt19937 draw(41);
    const auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(draw);
    };
    for (int round = 0; round < 600; ++round) {
        Choices choices(static_cast<std::size_t>(1 + round % 14));
        std::int64_t total = 0;
        for (std::size_t k = 0; k < choices.size(); ++k) {
            const std::int64_t a = between(1, 100);
            constexpr std::int64_t top = std::int64_t{1} << 31;  // a choice's largest value
            switch (round % 5) {
                case 0:
                    choices[k] = {a + 10, a, k};
                    break;
                case 1:
                    choices[k] = {a, a + 10, k};
                    break;
                case 2:
                    choices[k] = {a, a, k};
                    break;
                case 3:
                    choices[k] = {between(1, 100), a, k};
                    break;
                default:  // the products of the partitions at their largest
                    choices[k] = {top - a, top - 3 * a, k};
                    break;
            }
            total += choices[k].weight;
        }
        const std::int64_t capacity = between(0, total);
        const std::int64_t optimum = *bruteForceOptimum(choices, capacity);
        for (std::int64_t incumbent : {std::int64_t{0}, optimum / 2, optimum - 1, optimum}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", incumbent " << incumbent);
            EXPECT_GE(CardinalityBound::compute(choices, capacity, incumbent, none), optimum);
        }
    }
}

}  // namespace
