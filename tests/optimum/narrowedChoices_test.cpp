#include "optimum/narrowedChoices.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "optimum/capacityTable.h"
#include "optimum/deadline.h"
#include "optimum/ratioSortedChoices.h"

namespace {

// Uncorrelated choices, where the bounds fix most decisions. Their `item` fields are a reversal of
// their places, so a mapping that takes an item for a place lands on another choice, not outside.
std::vector<OpenChoice> scrambledChoices(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<OpenChoice> choices;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t weight = 1 + static_cast<std::int64_t>(random() % 1000);
        const std::int64_t value = 1 + static_cast<std::int64_t>(random() % 1000);
        choices.push_back({value, weight, count - 1 - k});
    }
    return choices;
}

std::int64_t halfTheWeight(const std::vector<OpenChoice>& choices) {
    std::int64_t weight = 0;
    for (const OpenChoice& c : choices) weight += c.weight;
    return weight / 2;
}

std::int64_t optimumOf(const std::vector<OpenChoice>& choices, std::int64_t capacity) {
    const std::optional<ChoiceSearch> table =
        CapacityTable::solve(choices, capacity, Deadline(60.0));
    EXPECT_TRUE(table.has_value());
    return table ? table->value : -1;
}

bool sameChoice(const OpenChoice& a, const OpenChoice& b) {
    return a.value == b.value && a.weight == b.weight;
}

TEST(RatioSortedChoicesTest, MapsRatioOrderToThePlacesGivenNotToTheItems) {
    const std::vector<OpenChoice> choices = scrambledChoices(30, 7);
    const RatioSortedChoices sorted(choices);
    std::set<std::size_t> places;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        ASSERT_LT(sorted.placeOf(k), choices.size());
        EXPECT_TRUE(sameChoice(sorted[k], choices[sorted.placeOf(k)])) << "ratio place " << k;
        places.insert(sorted.placeOf(k));

        // One flag in ratio order comes back on that choice's place alone.
        std::vector<bool> one(sorted.size(), false);
        one[k] = true;
        const std::vector<bool> given = sorted.inGivenOrder(one);
        for (std::size_t p = 0; p < given.size(); ++p)
            EXPECT_EQ(given[p], p == sorted.placeOf(k)) << "ratio place " << k << ", place " << p;
    }
    EXPECT_EQ(places.size(), choices.size());
}

// What a narrowing states, seen from the choices it was made of: each open choice names its own
// place, the decisions kept are on the others, the sums are those of the kept packing, and the
// best packing of the open ones on top of it is the optimum of all.
void expectFaithful(const NarrowedChoices& narrow, const std::vector<OpenChoice>& choices,
                    std::int64_t capacity) {
    ASSERT_EQ(narrow.packed.size(), choices.size());
    std::vector<bool> open(choices.size(), false);
    for (const OpenChoice& c : narrow.open) {
        ASSERT_LT(c.item, choices.size());
        EXPECT_FALSE(open[c.item]) << "place " << c.item << " open twice";
        open[c.item] = true;
        EXPECT_TRUE(sameChoice(c, choices[c.item])) << "place " << c.item;
    }
    std::int64_t value = 0;
    std::int64_t weight = 0;
    for (std::size_t k = 0; k < choices.size(); ++k) {
        if (!narrow.packed[k]) continue;
        EXPECT_FALSE(open[k]) << "place " << k << " both open and packed";
        value += choices[k].value;
        weight += choices[k].weight;
    }
    EXPECT_EQ(narrow.packedValue, value);
    EXPECT_EQ(narrow.packedWeight, weight);
    ASSERT_LE(weight, capacity);
    EXPECT_EQ(narrow.packedValue + optimumOf(narrow.open, capacity - weight),
              optimumOf(choices, capacity));
}

class NarrowedChoicesTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(NarrowedChoicesTest, ByForcedBoundsKeepsEachDecisionOnItsOwnChoice) {
    const std::vector<OpenChoice> choices = scrambledChoices(60, GetParam());
    const std::int64_t capacity = halfTheWeight(choices);
    const RatioSortedChoices sorted(choices);
    const std::optional<NarrowedChoices> narrow =
        NarrowedChoices::byForcedBounds(choices, sorted, capacity, sorted.greedy(capacity).value);
    ASSERT_TRUE(narrow.has_value());
    expectFaithful(*narrow, choices, capacity);
}

TEST_P(NarrowedChoicesTest, AtSplitKeepsEachDecisionOnItsOwnChoice) {
    const std::vector<OpenChoice> choices = scrambledChoices(60, GetParam());
    const std::int64_t capacity = halfTheWeight(choices);
    ChoiceSearch packing;
    const std::optional<NarrowedChoices> narrow =
        NarrowedChoices::atSplit(choices, capacity, 0, packing);
    ASSERT_TRUE(narrow.has_value());
    expectFaithful(*narrow, choices, capacity);
}

INSTANTIATE_TEST_SUITE_P(Seeds, NarrowedChoicesTest, ::testing::Values(1u, 2u, 3u, 11u));

}  // namespace
