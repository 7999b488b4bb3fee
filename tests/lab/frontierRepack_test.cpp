#include "lab/frontierRepack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lab/knapsackConstraints.h"
#include "random/eoRng.h"
#include "support/bruteForceOptimum.h"
#include "support/individuals.h"
#include "support/loadedInstance.h"

namespace {

// Values 10 9 9 8 and weights 10 9 9 8 (one ratio), capacity 18: greedy takes item 1 (10) and
// no other fits; the optimum is items 2 and 3 (18), one out for two in.
TEST(FrontierRepack, MakesTheFewForFewMoveOneExchangeCannot) {
    InstanceGuard guard;
    loadInstance({{10, 10}, {9, 9}, {9, 9}, {8, 8}}, 18);
    const LabInstance lab = LabInstance::loaded();
    Selection s = bitsFrom("1000");
    KnapsackTotals totals = knapsackTotals(s);
    ExchangeImprovement exchange(lab);
    EXPECT_FALSE(exchange(s, totals)) << "no single exchange gains";

    FrontierRepack unchanged(lab, 0);
    EXPECT_FALSE(unchanged(s, totals));
    EXPECT_EQ("1000", genesOf(s));

    FrontierRepack repack(lab, 2);
    EXPECT_TRUE(repack(s, totals));
    EXPECT_EQ("0110", genesOf(s));
    EXPECT_EQ(18, totals.value);
    EXPECT_EQ(18, totals.weight);
    EXPECT_FALSE(repack(s, totals)) << "nothing more gains";

    Selection over = bitsFrom("1110");
    KnapsackTotals overTotals = knapsackTotals(over);
    EXPECT_FALSE(repack(over, overTotals)) << "only a packing that fits is re-packed";
}

// A frontier as wide as the instance holds every item, so the re-pack is exact: on random small
// instances, from random packings that fit and are filled, it reaches the brute-force optimum and
// its totals are the selection's own. Items of value 0 or less, weightless ones and ones too heavy
// for the knapsack are among them.
TEST(FrontierRepack, AsWideAsTheInstanceItReachesTheOptimum) {
    InstanceGuard guard;
    rng.setSeed(11);
    for (int trial = 0; trial < 300; ++trial) {
        const unsigned n = 1 + rng.indexBelow(FrontierRepack::widest);
        std::vector<KnapsackItem> items(n);
        std::int64_t total = 0;
        for (KnapsackItem& item : items) {
            item.value = static_cast<std::int32_t>(rng.indexBelow(60)) - 5;
            item.weight = static_cast<std::int32_t>(rng.indexBelow(40));
            total += item.weight;
        }
        loadInstance(items, static_cast<std::int32_t>(total / (2 + rng.indexBelow(4))));
        const LabInstance lab = LabInstance::loaded();
        Selection s(n, false);
        KnapsackTotals totals;
        // As in the greedy handlings: a packing that fits, filled greedily before the re-pack.
        for (std::uint32_t i = 0; i < n; ++i)
            if (rng.chance(0.5) && totals.weight + items[i].weight <= lab.capacity() &&
                (items[i].weight > 0 || items[i].value > 0))
                pack(s, totals, items[i], i, true);
        fillGreedily(lab, s, totals);
        FrontierRepack repack(lab, FrontierRepack::widest);
        repack(s, totals);
        const KnapsackTotals summed = knapsackTotals(s);
        EXPECT_EQ(summed.value, totals.value) << trial;
        EXPECT_EQ(summed.weight, totals.weight) << trial;
        EXPECT_LE(totals.weight, lab.capacity()) << trial;
        EXPECT_EQ(*bruteForceOptimum(lab.items(), lab.capacity()), totals.value)
            << trial << ": " << genesOf(s);
    }
}

// Values and weights 5 5, 5 5 and 12 10, capacity 10: from 110, a frontier of one packed item
// leaves room 5, where the third item does not fit; of two, room 10, where it does.
TEST(FrontierRepack, HoldsAsManyPackedItemsAsItsWidth) {
    InstanceGuard guard;
    loadInstance({{5, 5}, {5, 5}, {12, 10}}, 10);
    const LabInstance lab = LabInstance::loaded();
    for (const auto& [width, after] : {std::pair<unsigned, const char*>{1, "110"}, {2, "001"}}) {
        Selection s = bitsFrom("110");
        KnapsackTotals totals = knapsackTotals(s);
        FrontierRepack repack(lab, width);
        EXPECT_EQ(std::string(after) != "110", repack(s, totals)) << width;
        EXPECT_EQ(after, genesOf(s)) << width;
        EXPECT_EQ(knapsackTotals(s).value, totals.value) << width;
    }
}

TEST(FrontierRepack, RefusesAWidthBeyondItsBound) {
    InstanceGuard guard;
    loadInstance({{1, 1}}, 1);
    const LabInstance lab = LabInstance::loaded();
    EXPECT_THROW(FrontierRepack(lab, FrontierRepack::widest + 1), std::invalid_argument);
}

}  // namespace
