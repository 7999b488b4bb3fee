#include "optimum/ratioSortedChoices.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<OpenChoice> fromPairs(const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
    std::vector<OpenChoice> choices;
    for (const auto& [value, weight] : pairs) choices.push_back({value, weight, choices.size()});
    return choices;
}

// Richest first, and of choices of one ratio the one given first; each in ratio order the choice
// given at its place. Orders that need no sort and orders that need one, one step or all of it.
TEST(RatioSortedChoicesTest, RichestFirstAndTiesInTheOrderGiven) {
    struct Case {
        const char* name;
        std::vector<OpenChoice> choices;
    };
    const Case cases[] = {
        {"in ratio order", fromPairs({{9, 1}, {8, 2}, {6, 3}, {4, 4}, {1, 5}})},
        {"in reverse", fromPairs({{1, 5}, {4, 4}, {6, 3}, {8, 2}, {9, 1}})},
        {"one ratio", fromPairs({{2, 1}, {6, 3}, {4, 2}, {10, 5}, {2, 1}})},
        {"the last pair swapped", fromPairs({{9, 1}, {8, 2}, {6, 3}, {1, 5}, {4, 4}})},
        {"ties, one out of place", fromPairs({{3, 3}, {2, 2}, {5, 1}, {1, 1}, {4, 4}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RatioSortedChoices sorted(c.choices);
        ASSERT_EQ(sorted.size(), c.choices.size());
        std::vector<bool> seen(c.choices.size(), false);
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            const std::size_t place = sorted.placeOf(k);
            ASSERT_LT(place, c.choices.size());
            EXPECT_FALSE(seen[place]);
            seen[place] = true;
            EXPECT_EQ(sorted[k].value, c.choices[place].value);
            EXPECT_EQ(sorted[k].weight, c.choices[place].weight);
            if (k == 0) continue;
            const std::int64_t before = sorted[k - 1].value * sorted[k].weight;
            const std::int64_t after = sorted[k].value * sorted[k - 1].weight;
            EXPECT_GE(before, after) << "ratio place " << k;
            if (before == after) {
                EXPECT_LT(sorted.placeOf(k - 1), place) << "ratio place " << k;
            }
        }
    }
}

}  // namespace
