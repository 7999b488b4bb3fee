#include "lab/knapsackConstraints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "random/eoRng.h"
#include "support/individuals.h"
#include "support/loadedInstance.h"

namespace {

// Values 60 50 40 10, weights 5 4 6 10 (value per weight 12, 12.5, 6.67, 1), capacity 10.
struct FourItems {
    FourItems() {
        itemTable.assign(100, KnapsackItem{});
        const KnapsackItem items[] = {{60, 5}, {50, 4}, {40, 6}, {10, 10}};
        std::copy(std::begin(items), std::end(items), itemTable.begin());
        itemCount = 4;
        capacity = 10;
    }
};

class Constraints : public testing::Test {
  protected:
    // Members are constructed in this order: the guard before the globals are overwritten, the
    // items before LabInstance::loaded() reads them. Destruction runs in reverse, so the guard
    // goes last.
    InstanceGuard guard;
    FourItems loaded;
    const LabInstance lab = LabInstance::loaded();
};

TEST_F(Constraints, RatioOrderAndPenaltyScaleComeFromTheLoadedInstance) {
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0, 2, 3}), lab.ratioOrder());
    std::vector<std::uint32_t> lightestFirst;
    for (const PlacedItem& p : lab.lightestFirst()) lightestFirst.push_back(p.place);
    // The same sequence as the ratio order, but here by weight: 4, 5, 6 and 10 belong to indices
    // 1, 0, 2 and 3.
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0, 2, 3}), lightestFirst);
    EXPECT_EQ(12.5, lab.largestRatio());
    EXPECT_EQ(10, lab.capacity());
    EXPECT_EQ(4u, lab.items().size());
}

TEST_F(Constraints, GreedyRepairDropsTheWorstRatiosThenPacksTheBestThatFit) {
    GreedyRepair repair(lab);
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"1111", "1100"},  // drops items 4 and 3, item 1 and 2 fit
        {"1011", "1100"},  // drops 4 and 3, then packs 2, the best that fits
        {"0000", "1100"},  // nothing to drop, the best ratios packed
        {"0011", "1100"},  // item 4 goes, item 2 fills the room, then item 3 is exchanged for 1
        {"1100", "1100"},  // already greedy: unchanged
    };
    for (const auto& c : cases) {
        Selection s = bitsFrom(c.before);
        repair(s);
        EXPECT_EQ(c.after, genesOf(s)) << c.before;
    }
    Selection full = bitsFrom("1100");
    EXPECT_FALSE(repair(full));
}

TEST_F(Constraints, RandomRepairDropsPackedItemsUntilTheSelectionFits) {
    RandomRepair repair(lab);
    rng.setSeed(4);
    std::vector<std::string> results;
    for (int trial = 0; trial < 200; ++trial) {
        Selection s = bitsFrom("1111");
        EXPECT_TRUE(repair(s));
        const KnapsackTotals totals = knapsackTotals(s);
        EXPECT_LE(totals.weight, 10) << genesOf(s);
        results.push_back(genesOf(s));
    }
    std::sort(results.begin(), results.end());
    results.erase(std::unique(results.begin(), results.end()), results.end());
    EXPECT_GT(results.size(), 2u) << "random, not one fixed choice";
    // Item 3 weighs 6 and item 2 would fill the remaining 4 exactly, yet nothing is packed: unlike
    // the greedy repair, this one leaves a fitting selection alone.
    Selection fits = bitsFrom("0010");
    EXPECT_FALSE(repair(fits));
    EXPECT_EQ("0010", genesOf(fits));
}

// 0101 weighs 14: dropping item 2 lands exactly on the capacity, dropping item 4 below it;
// either way one removal is enough.
TEST_F(Constraints, RandomRepairStopsOnceTheSelectionFitsExactly) {
    RandomRepair repair(lab);
    rng.setSeed(6);
    std::vector<std::string> results;
    for (int trial = 0; trial < 64; ++trial) {
        Selection s = bitsFrom("0101");
        repair(s);
        results.push_back(genesOf(s));
    }
    std::sort(results.begin(), results.end());
    results.erase(std::unique(results.begin(), results.end()), results.end());
    EXPECT_EQ((std::vector<std::string>{"0001", "0100"}), results);
}

TEST_F(Constraints, ScoresAreDeathOrValueLessTheScaledPenalty_AndTheAnswerIsTheBestThatFits) {
    struct Case {
        Scoring scoring;
        const char* genes;
        double fitness;
    };
    // Equals the largest ratio, 50 / 4. Selection 1110 is worth 150 and weighs 15, so its excess
    // is 5 and the linear, quadratic and logarithmic scores are 87.5, -162.5 and about 117.7. The
    // last beats the 110 of the best fitting selection, so the fittest member need not be the
    // answer.
    const double rho = 12.5;
    const Case cases[] = {
        {Scoring::death, "1100", 110},
        {Scoring::death, "1110", 0},
        {Scoring::linear, "1110", 150 - rho * 5},
        {Scoring::quadratic, "1110", 150 - rho * 25},
        {Scoring::logarithmic, "1110", 150 - rho * std::log2(6.0)},
        {Scoring::logarithmic, "0010", 40},
    };
    for (const Case& c : cases) {
        LabAnswer answer(lab);
        SelectionScore score(lab, answer, c.scoring);
        Selection s = bitsFrom(c.genes);
        score(s);
        EXPECT_DOUBLE_EQ(c.fitness, s.fitness()) << c.genes;
    }
    LabAnswer answer(lab);
    EXPECT_EQ("Answer: none", answer.line());
    SelectionScore score(lab, answer, Scoring::linear);
    // The best fitting selection comes in the middle: 0100 after it fits but is worth less and
    // must not replace it, nor may the overweight 1111 and 1110, whose values 160 and 150 are
    // larger.
    for (const char* genes : {"0010", "1111", "1100", "0100", "1110"}) {
        Selection s = bitsFrom(genes);
        score(s);
    }
    EXPECT_TRUE(answer.found());
    EXPECT_EQ("Answer: 1100 value 110 weight 9", answer.line());
}

TEST_F(Constraints, ExchangeTakesTheBestGainThatFitsThenRefills) {
    ExchangeImprovement improve(lab);
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"0001", "1100"},  // item 4 for item 1 (the largest gain), then item 2 fits the room
        {"0110", "1100"},  // item 3 for item 1: item 2 is too light to make the room
        {"1100", "1100"},  // no exchange gains: unchanged
        {"1111", "1111"},  // overweight: nothing to improve
    };
    for (const auto& c : cases) {
        Selection s = bitsFrom(c.before);
        KnapsackTotals totals = knapsackTotals(s);
        // The std::string makes this a comparison of text, not of pointers; the improvement must
        // return true just when it changed the genes.
        EXPECT_EQ(std::string(c.before) != c.after, improve(s, totals)) << c.before;
        EXPECT_EQ(c.after, genesOf(s)) << c.before;
        // The exchange updates the caller's totals along with the genes, so they must match a
        // fresh sum, also where nothing changed.
        const KnapsackTotals summed = knapsackTotals(s);
        EXPECT_EQ(summed.value, totals.value) << c.before;
        EXPECT_EQ(summed.weight, totals.weight) << c.before;
    }
}

// Edges of the two handlings, each on an instance of its own: an exchange whose packed item frees
// exactly the room needed, and items that weigh nothing or add room, which dropping cannot help.
TEST(ConstraintEdges, ExchangeAndGreedyRepairOnTheirBoundaries) {
    InstanceGuard guard;
    // Values and weights 10 4 and 30 7, capacity 7: item 1 frees the 4 that item 2 needs.
    loadInstance({{10, 4}, {30, 7}}, 7);
    LabInstance exact = LabInstance::loaded();
    Selection s = bitsFrom("10");
    KnapsackTotals totals = knapsackTotals(s);
    ExchangeImprovement improve(exact);
    EXPECT_TRUE(improve(s, totals));
    EXPECT_EQ("01", genesOf(s));

    // Values and weights 10 10, -1 -10 and 8 8, capacity 7: 111 weighs 8. Only item 3 goes; the
    // room-adding item stays, as dropping it would add 10.
    loadInstance({{10, 10}, {-1, -10}, {8, 8}}, 7);
    LabInstance roomAdding = LabInstance::loaded();
    GreedyRepair repair(roomAdding);
    s = bitsFrom("111");
    repair(s);
    EXPECT_EQ("110", genesOf(s));
}

TEST_F(Constraints, DecoderWithExchangeImprovesTheFirstFitPacking) {
    LabAnswer answer(lab);
    OrderingDecoder decode(lab, answer, OrderingDecoder::Exchange::yes);
    Ordering o;
    o.assign({2, 1, 0, 3});  // first fit packs items 3 and 2 (90); the exchange makes it 110
    decode(o);
    EXPECT_EQ(110, o.fitness());
    EXPECT_EQ("Answer: 1100 value 110 weight 9", answer.line());
}

TEST_F(Constraints, DecoderPacksInOrderWhatFits_ValueIsTheFitness) {
    LabAnswer answer(lab);
    OrderingDecoder decode(lab, answer);
    const struct {
        std::vector<unsigned> order;
        double value;
    } cases[] = {
        {{3, 0, 1, 2}, 10},   // item 4 fills the knapsack
        {{2, 1, 0, 3}, 90},   // 6 + 4
        {{0, 1, 2, 3}, 110},  // 5 + 4, nothing else fits
    };
    for (const auto& c : cases) {
        Ordering o;
        o.assign(c.order.begin(), c.order.end());
        decode(o);
        EXPECT_EQ(c.value, o.fitness());
    }
    EXPECT_EQ("Answer: 1100 value 110 weight 9", answer.line());
}

TEST_F(Constraints, ThinnedAndNearGreedyStartsAreFeasibleAndVaried) {
    RandomRepair thin(lab);
    rng.setSeed(8);
    struct AllOnes : eoInit<Selection> {
        void operator()(Selection& s) override { s = bitsFrom("1111"); }
    } ones;
    ThinnedInit init(ones, thin);
    Selection s;
    init(s);
    EXPECT_TRUE(s.isInvalid());
    EXPECT_LE(knapsackTotals(s).weight, 10);

    NearGreedyInit nearGreedy(lab);
    Ordering first;
    nearGreedy(first);
    EXPECT_EQ(lab.ratioOrder(), std::vector<std::uint32_t>(first.begin(), first.end()));
    // The first ordering was the exact ratio order, while later ones from the same object each
    // differ from it by a swap, so the initializer keeps state between calls.
    for (int later = 0; later < 3; ++later) {
        Ordering o;
        // A fitness set beforehand shows that the initializer itself invalidates the ordering.
        o.setFitness(1);
        nearGreedy(o);
        EXPECT_TRUE(o.isInvalid());
        EXPECT_TRUE(Ordering::isOrdering({o.begin(), o.end()}));
        int differing = 0;
        for (std::size_t i = 0; i < o.size(); ++i) differing += o[i] != lab.ratioOrder()[i];
        EXPECT_EQ(2, differing) << "one swap for four items";
    }
}

}  // namespace
