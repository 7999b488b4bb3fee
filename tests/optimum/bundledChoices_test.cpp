#include "optimum/bundledChoices.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

// Every choice in exactly one bundle, each bundle of choices alike and worth and weighing their
// sums, within the range of one choice, and for each kind every count from none to all of them
// the count of one set of its bundles: a count no set reaches is a packing the searches cannot
// find. Kinds of one ratio but different weights must not share a bundle.
void expectBundlesCoverEveryCount(const std::vector<OpenChoice>& choices,
                                  const BundledChoices& bundled) {
    ASSERT_EQ(bundled.bundles.size(), bundled.members.size());
    std::vector<int> seen(choices.size(), 0);
    // reachable[kind][c]: some set of bundles of the kind holds c choices.
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<bool>> reachable;
    for (std::size_t b = 0; b < bundled.bundles.size(); ++b) {
        const std::vector<std::size_t>& members = bundled.members[b];
        ASSERT_FALSE(members.empty());
        const OpenChoice& kind = choices[members.front()];
        const auto count = static_cast<std::int64_t>(members.size());
        for (std::size_t k : members) {
            ++seen[k];
            EXPECT_EQ(kind.value, choices[k].value);
            EXPECT_EQ(kind.weight, choices[k].weight);
        }
        EXPECT_EQ(kind.value * count, bundled.bundles[b].value);
        EXPECT_EQ(kind.weight * count, bundled.bundles[b].weight);
        EXPECT_EQ(b, bundled.bundles[b].item);
        EXPECT_LT(bundled.bundles[b].value, std::int64_t{1} << 31);
        EXPECT_LT(bundled.bundles[b].weight, std::int64_t{1} << 31);
        std::vector<bool>& sums = reachable[{kind.value, kind.weight}];
        if (sums.empty()) sums.assign(1, true);
        sums.resize(sums.size() + members.size(), false);
        for (std::size_t c = sums.size(); c-- > members.size();)
            if (sums[c - members.size()]) sums[c] = true;
    }
    for (std::size_t k = 0; k < choices.size(); ++k) EXPECT_EQ(1, seen[k]) << "choice " << k;
    for (const auto& [kind, sums] : reachable)
        for (std::size_t c = 0; c < sums.size(); ++c) EXPECT_TRUE(sums[c]) << "count " << c;
}

TEST(BundledChoices, EveryCountOfChoicesAlikeIsOneSetOfBundles) {
    struct Kind {
        std::int64_t value, weight;
    };
    struct Case {
        const char* name;
        std::vector<Kind> kinds;  // `copies` of each, interleaved
        bool uncapped;            // bundles may double up to any count
    };
    const Case cases[] = {
        {"one kind", {{5, 3}}, true},
        {"two kinds of one ratio", {{5, 3}, {10, 6}}, true},
        {"three ratios", {{5, 3}, {9, 7}, {2, 1}}, true},
        {"values and weights near the largest a choice has",
         {{std::int64_t{1} << 24, 3}, {7, std::int64_t{1} << 25}},
         false},
    };
    for (const Case& c : cases) {
        for (std::size_t copies = 1; copies <= 200; ++copies) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << copies << " of each");
            std::vector<OpenChoice> choices;
            for (std::size_t i = 0; i < copies; ++i)
                for (const Kind& kind : c.kinds)
                    choices.push_back({kind.value, kind.weight, choices.size()});
            const auto bundled = BundledChoices::of(RatioSortedChoices(choices));
            // 1 + 2 + ... + 32 + the rest: seven bundles hold 64 alike, an eighth of 56; bundles
            // kept within the range of one choice still pay at 200.
            if ((c.uncapped && copies >= 64) || copies == 200) {
                ASSERT_TRUE(bundled.has_value());
            }
            if (!bundled) continue;
            EXPECT_LE(8 * bundled->bundles.size(), choices.size());
            expectBundlesCoverEveryCount(choices, *bundled);
        }
    }
}

// Bundles packed are their members packed, and nothing else.
TEST(BundledChoices, APackingOfBundlesIsThePackingOfTheirMembers) {
    std::vector<OpenChoice> choices;
    for (std::size_t k = 0; k < 64; ++k) choices.push_back({4, 2, k});
    const auto bundled = BundledChoices::of(RatioSortedChoices(choices));
    ASSERT_TRUE(bundled.has_value());
    for (std::size_t b = 0; b < bundled->bundles.size(); ++b) {
        std::vector<bool> taken(bundled->bundles.size(), false);
        taken[b] = true;
        const std::vector<bool> packed = bundled->choicesTaken(taken, choices.size());
        std::vector<bool> expected(choices.size(), false);
        for (std::size_t k : bundled->members[b]) expected[k] = true;
        EXPECT_EQ(expected, packed);
    }
}

}  // namespace
