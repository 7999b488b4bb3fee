#include "lab/frontierRepack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

// Equal totals where the lighter subset has the higher mask, which random windows seldom meet.
// Kept: of 14 + 10 and 4 + 1 (value 14 either way, beside the 100 that needs 20 of the 30 units)
// the lighter, though it keeps the worst ratio; added: of 14 and 10 + 4 (value 14) the heavier.
TEST(FrontierRepack, AmongEqualTotalsKeepsTheLightestAndAddsTheHeaviest) {
    struct Case {
        std::vector<KnapsackItem> items;
        std::int32_t capacity;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {{{4, 3}, {14, 10}, {10, 1}, {100, 20}}, 30, "1110", "1011"},
        {{{10, 1}, {14, 10}, {4, 3}}, 10, "000", "010"},
    };
    InstanceGuard guard;
    for (const Case& c : cases) {
        loadInstance(c.items, c.capacity);
        const LabInstance lab = LabInstance::loaded();
        Selection s = bitsFrom(c.before);
        KnapsackTotals totals = knapsackTotals(s);
        FrontierRepack repack(lab, 8);
        EXPECT_TRUE(repack(s, totals)) << c.before;
        EXPECT_EQ(c.after, genesOf(s)) << c.before;
    }
}

// The re-pack by its definition, over every pair of a packed side's subset kept and an unpacked
// side's subset added: the best total that fits the room, taken only when it beats the packing;
// of the kept subsets reaching it the first by weight then member mask (bit k: the k-th worst
// ratio packed), with it the added subset worth the most that fits, the last by weight then mask
// (bit k: the k-th best ratio unpacked). Then the greedy fill.
struct Window {
    std::vector<std::uint32_t> packed;
    std::vector<std::uint32_t> unpacked;
};

Window windowOf(const LabInstance& lab, const Selection& s, unsigned width) {
    Window window;
    const auto& order = lab.ratioOrder();
    for (std::size_t r = order.size(); r-- > 0 && window.packed.size() < width;)
        if (s[order[r]] && lab.items()[order[r]].weight > 0) window.packed.push_back(order[r]);
    for (std::uint32_t i : order) {
        const KnapsackItem& item = lab.items()[i];
        if (window.unpacked.size() < width && !s[i] && item.weight > 0 && item.value > 0 &&
            item.weight <= lab.capacity())
            window.unpacked.push_back(i);
    }
    return window;
}

KnapsackTotals subsetTotals(const LabInstance& lab, const std::vector<std::uint32_t>& side,
                            std::uint32_t members) {
    KnapsackTotals totals;
    for (std::size_t k = 0; k < side.size(); ++k)
        if (members >> k & 1u) {
            totals.value += lab.items()[side[k]].value;
            totals.weight += lab.items()[side[k]].weight;
        }
    return totals;
}

bool repackedByDefinition(const LabInstance& lab, Selection& s, KnapsackTotals& totals,
                          unsigned width) {
    const Window window = windowOf(lab, s, width);
    const std::uint32_t allPacked = (1u << window.packed.size()) - 1;
    const KnapsackTotals frontier = subsetTotals(lab, window.packed, allPacked);
    const std::int64_t room = lab.capacity() - (totals.weight - frontier.weight);
    std::vector<KnapsackTotals> added;
    for (std::uint32_t q = 0; q < (1u << window.unpacked.size()); ++q)
        added.push_back(subsetTotals(lab, window.unpacked, q));
    const auto byWeightThenMask = [](const KnapsackTotals& a, std::uint32_t am,
                                     const KnapsackTotals& b, std::uint32_t bm) {
        return a.weight != b.weight ? a.weight < b.weight : am < bm;
    };
    std::int64_t best = frontier.value;
    std::optional<std::uint32_t> keep;
    std::uint32_t add = 0;
    for (std::uint32_t p = 0; p <= allPacked; ++p) {
        const KnapsackTotals kept = subsetTotals(lab, window.packed, p);
        if (kept.weight > room) continue;
        std::optional<std::uint32_t> fill;
        for (std::uint32_t q = 0; q < added.size(); ++q) {
            if (added[q].weight > room - kept.weight) continue;
            if (!fill || added[q].value > added[*fill].value ||
                (added[q].value == added[*fill].value &&
                 byWeightThenMask(added[*fill], *fill, added[q], q)))
                fill = q;
        }
        const std::int64_t total = kept.value + added[*fill].value;
        if (total > best ||
            (keep && total == best &&
             byWeightThenMask(kept, p, subsetTotals(lab, window.packed, *keep), *keep))) {
            best = total;
            keep = p;
            add = *fill;
        }
    }
    if (!keep) return false;
    for (std::size_t k = 0; k < window.packed.size(); ++k)
        if (!(*keep >> k & 1u))
            pack(s, totals, lab.items()[window.packed[k]], window.packed[k], false);
    for (std::size_t k = 0; k < window.unpacked.size(); ++k)
        if (add >> k & 1u)
            pack(s, totals, lab.items()[window.unpacked[k]], window.unpacked[k], true);
    fillGreedily(lab, s, totals);
    return true;
}

// A packing that fits, not always filled, as the decoder's first fit leaves them.
Selection randomPacking(const LabInstance& lab, KnapsackTotals& totals) {
    Selection s(static_cast<unsigned>(lab.items().size()), false);
    totals = KnapsackTotals{};
    for (std::uint32_t i = 0; i < s.size(); ++i)
        if (rng.chance(0.6) && totals.weight + lab.items()[i].weight <= lab.capacity())
            pack(s, totals, lab.items()[i], i, true);
    if (rng.chance(0.5)) fillGreedily(lab, s, totals);
    return s;
}

void expectRepackedByDefinition(const LabInstance& lab, FrontierRepack& repack, unsigned width,
                                Selection s, KnapsackTotals totals, int trial) {
    Selection expected = s;
    KnapsackTotals expectedTotals = totals;
    const bool expectedChange = repackedByDefinition(lab, expected, expectedTotals, width);
    EXPECT_EQ(expectedChange, repack(s, totals)) << trial;
    EXPECT_EQ(genesOf(expected), genesOf(s)) << trial;
    EXPECT_EQ(expectedTotals.value, totals.value) << trial;
    EXPECT_EQ(expectedTotals.weight, totals.weight) << trial;
}

// Small numbers make many ties in value, weight and ratio; values of weight plus a constant make
// many subsets about as good, which the search leaves to the meeting in the middle. The items
// outside the window, of value 0 or less, weightless or too heavy for the knapsack, stay out of
// it. Each re-pack sees a few packings, each twice: the second time from what it remembers.
TEST(FrontierRepack, PicksWhatItsDefinitionPicksAmongTies) {
    enum class Kind { smallNumbers, independent, weightPlusConstant };
    InstanceGuard guard;
    rng.setSeed(29);
    for (int trial = 0; trial < 300; ++trial) {
        const unsigned width = trial % 4 == 0 ? 1 + rng.indexBelow(8) : 8;
        const unsigned n = 2 * width + rng.indexBelow(20);
        const auto kind = static_cast<Kind>(trial % 3);
        const unsigned spread = kind == Kind::smallNumbers ? 6 : 300;
        std::vector<KnapsackItem> items(n);
        std::int64_t total = 0;
        for (KnapsackItem& item : items) {
            item.weight =
                rng.chance(0.05) ? 0 : 1 + static_cast<std::int32_t>(rng.indexBelow(spread));
            item.value = kind == Kind::weightPlusConstant
                             ? item.weight + 30
                             : static_cast<std::int32_t>(rng.indexBelow(spread + 2)) - 1;
            total += item.weight;
        }
        loadInstance(items, static_cast<std::int32_t>(total / (2 + rng.indexBelow(3))));
        const LabInstance lab = LabInstance::loaded();
        FrontierRepack repack(lab, width);
        for (int packing = 0; packing < 3; ++packing) {
            KnapsackTotals totals;
            const Selection s = randomPacking(lab, totals);
            expectRepackedByDefinition(lab, repack, width, s, totals, trial);
            expectRepackedByDefinition(lab, repack, width, s, totals, trial);
        }
    }
}

// Remembering one frontier, it meets after each packing one like it: the same but for an item
// that adds room (the same sides, more room), or for one packed item swapped for an unpacked one
// of the same weight (the same room, sides that may differ), and the first again.
TEST(FrontierRepack, TellsApartTheFrontiersItRemembers) {
    InstanceGuard guard;
    rng.setSeed(31);
    std::vector<KnapsackItem> items(40);
    std::int64_t total = 0;
    for (KnapsackItem& item : items) {
        item.weight = 1 + static_cast<std::int32_t>(rng.indexBelow(5));
        item.value = 1 + static_cast<std::int32_t>(rng.indexBelow(50));
        total += item.weight;
    }
    items[7] = {4, -3};
    loadInstance(items, static_cast<std::int32_t>(total / 3));
    const LabInstance lab = LabInstance::loaded();
    FrontierRepack repack(lab, 8, 1);
    for (int trial = 0; trial < 1000; ++trial) {
        KnapsackTotals totals;
        const Selection s = randomPacking(lab, totals);
        Selection like = s;
        KnapsackTotals likeTotals = totals;
        if (trial % 2 == 0) {
            pack(like, likeTotals, items[7], 7, !like[7]);
        } else {
            const std::uint32_t in = rng.indexBelow(40);
            for (std::uint32_t out = 0; out < 40; ++out)
                if (like[in] && !like[out] && items[out].weight == items[in].weight) {
                    pack(like, likeTotals, items[in], in, false);
                    pack(like, likeTotals, items[out], out, true);
                    break;
                }
        }
        if (likeTotals.weight > lab.capacity()) continue;
        expectRepackedByDefinition(lab, repack, 8, s, totals, trial);
        expectRepackedByDefinition(lab, repack, 8, like, likeTotals, trial);
        expectRepackedByDefinition(lab, repack, 8, s, totals, trial);
    }
}

TEST(FrontierRepack, RefusesAWidthBeyondItsBound) {
    InstanceGuard guard;
    loadInstance({{1, 1}}, 1);
    const LabInstance lab = LabInstance::loaded();
    EXPECT_THROW(FrontierRepack(lab, FrontierRepack::widest + 1), std::invalid_argument);
}

}  // namespace
