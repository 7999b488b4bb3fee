#include "optimum/groupCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "optimum/capacityTable.h"
#include "optimum/solveKnapsack.h"
#include "support/bruteForceOptimum.h"

namespace {

using Choices = std::vector<OpenChoice>;

const Deadline none(60.0);

// Choices in clusters at the bases given (value and weight each the base plus a draw in
// [1, spread]), after `light` choices of value and weight each in [1, spread].
Choices clustered(std::mt19937_64& draw, std::size_t light, const std::vector<std::int64_t>& bases,
                  std::size_t perCluster, std::int64_t spread) {
    std::uniform_int_distribution<std::int64_t> noise(1, spread);
    Choices choices;
    for (std::size_t i = 0; i < light; ++i)
        choices.push_back({noise(draw), noise(draw), choices.size()});
    for (std::int64_t base : bases)
        for (std::size_t i = 0; i < perCluster; ++i)
            choices.push_back({base + noise(draw), base + noise(draw), choices.size()});
    return choices;
}

// A small clustered instance at a capacity drawn between the light end and all but one unit of
// the total weight, with its optimum by brute force.
struct SmallCase {
    Choices choices;
    std::int64_t capacity;
    std::int64_t optimum;
};

SmallCase smallCase(std::mt19937_64& draw, std::size_t light,
                    const std::vector<std::int64_t>& bases, std::size_t perCluster,
                    std::int64_t spread) {
    Choices choices = clustered(draw, light, bases, perCluster, spread);
    std::int64_t total = 0;
    for (const OpenChoice& c : choices) total += c.weight;
    const std::int64_t capacity =
        std::uniform_int_distribution<std::int64_t>(10000, total - 1)(draw);
    const std::int64_t optimum = *bruteForceOptimum(choices, capacity);
    return {std::move(choices), capacity, optimum};
}

// Clusters are found from the weights and values alone, or not at all where the choices do
// not fall into narrow ones far above the light ones; two clusters close in weight but apart
// stay two, so that neither bound takes the other's spread.
TEST(GroupCounts, FindsClustersOnlyWhereTheChoicesFallIntoThem) {
    std::mt19937_64 draw(7);
    std::uniform_int_distribution<std::int64_t> wide(1, 100000);
    Choices uncorrelated;
    for (std::size_t k = 0; k < 200; ++k) uncorrelated.push_back({wide(draw), wide(draw), k});
    Choices similarWeightsOnly;  // weights in one narrow band, values anywhere
    for (std::size_t k = 0; k < 200; ++k)
        similarWeightsOnly.push_back({wide(draw) % 1000 + 1, 100000 + wide(draw) % 100, k});
    const struct {
        const char* name;
        Choices choices;
        std::size_t clusters;  // 0: none found
    } cases[] = {
        {"three clusters over light choices",
         clustered(draw, 20, {500000, 250000, 125000}, 30, 100), 3},
        {"clusters close in weight but apart", clustered(draw, 20, {1003900, 1001950}, 30, 300), 2},
        {"no light choices", clustered(draw, 0, {60000, 30000}, 10, 50), 2},
        {"uncorrelated", uncorrelated, 0},
        {"one weight band, values anywhere", similarWeightsOnly, 0},
        {"a single choice", {{5, 5, 0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GroupCounts> groups = GroupCounts::of(c.choices);
        EXPECT_EQ(c.clusters, groups ? groups->clusterCount() : 0);
    }
}

// Against every selection: a search that ran to its end proves the optimum with a packing that
// fits and is worth what it says, from any incumbent up to the optimum, and its bound never
// falls below it. The capacities range from tight (room for the least of a few clusters only)
// to loose, and the spreads from a few units to most of the gap between clusters.
TEST(GroupCounts, ProvesTheOptimumOfSmallClusteredInstances) {
    std::mt19937_64 draw(2027);
    for (int round = 0; round < 300; ++round) {
        const std::int64_t spread = std::vector<std::int64_t>{3, 40, 300}[round % 3];
        const auto [choices, capacity, optimum] =
            smallCase(draw, 2 + round % 4, {40000, 20000, 10000 + round},
                      static_cast<std::size_t>(2 + round % 3), spread);
        const std::optional<GroupCounts> groups = GroupCounts::of(choices);
        ASSERT_TRUE(groups);
        for (std::int64_t incumbent : {std::int64_t{0}, optimum - 1, optimum}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", incumbent " << incumbent);
            ChoiceSearch start{false, incumbent, std::int64_t{1} << 40, {}};
            start.taken.assign(choices.size(), false);
            const GroupCounts::Outcome outcome = groups->search(capacity, start, none);
            ASSERT_TRUE(outcome.ended);
            const ChoiceSearch& s = outcome.search;
            EXPECT_TRUE(s.proven);
            EXPECT_EQ(optimum, s.value);
            EXPECT_GE(s.upperBound, optimum);
            if (incumbent == optimum) continue;  // the incumbent's packing is the caller's
            std::int64_t value = 0;
            std::int64_t weight = 0;
            for (std::size_t k = 0; k < choices.size(); ++k) {
                if (!s.taken[k]) continue;
                value += choices[k].value;
                weight += choices[k].weight;
            }
            EXPECT_EQ(s.value, value);
            EXPECT_LE(weight, capacity);
        }
    }
}

// The same against every selection where the heavy clusters are walked as layers of states by
// weight (the last cluster's vectors listed by weight), in buckets of single weights or wider,
// or without the list: the layers' bounds, the passes above targets below the incumbent's bound
// and the choices fixed by reduced costs before an exact table never lose the optimum.
TEST(GroupCounts, ProvesTheOptimumOverLayersOfTheHeavyClusters) {
    const struct {
        const char* name;
        GroupCountSizes sizes;
    } walks[] = {
        {"layers of single weights", {4, std::size_t{1} << 19}},
        {"layers of wide buckets", {4, 5}},
        {"no list", {1, std::size_t{1} << 19}},
        {"the sizes of a 4 MiB budget", GroupCountSizes::within(std::uint64_t{4} << 20)},
    };
    std::mt19937_64 draw(33033);
    for (int round = 0; round < 200; ++round) {
        const std::int64_t spread = std::vector<std::int64_t>{3, 40, 300}[round % 3];
        const auto [choices, capacity, optimum] =
            smallCase(draw, 2 + round % 3, {80000, 40000, 20000, 10000 + round},
                      static_cast<std::size_t>(2 + round % 2), spread);
        for (const auto& walk : walks) {
            const std::optional<GroupCounts> groups = GroupCounts::of(choices, walk.sizes);
            ASSERT_TRUE(groups);
            for (std::int64_t incumbent : {std::int64_t{0}, optimum - 1, optimum}) {
                SCOPED_TRACE(::testing::Message()
                             << walk.name << ", round " << round << ", incumbent " << incumbent);
                const std::int64_t bound = round % 2 ? std::int64_t{1} << 40 : optimum;
                ChoiceSearch start{false, incumbent, bound, {}};
                start.taken.assign(choices.size(), false);
                const GroupCounts::Outcome outcome = groups->search(capacity, start, none);
                ASSERT_TRUE(outcome.ended);
                EXPECT_EQ(optimum, outcome.search.value);
                EXPECT_TRUE(outcome.search.proven);
                if (incumbent == optimum) continue;
                std::int64_t value = 0;
                std::int64_t weight = 0;
                for (std::size_t k = 0; k < choices.size(); ++k) {
                    if (!outcome.search.taken[k]) continue;
                    value += choices[k].value;
                    weight += choices[k].weight;
                }
                EXPECT_EQ(optimum, value);
                EXPECT_LE(weight, capacity);
            }
        }
    }
}

// The grouped family of halving groups, small enough for the capacity table, which shares no
// code with the searches: the solver proves what the table says, at the default memory limit
// and at one too small for the table, where the count vectors' sizes are cut to their floor.
TEST(GroupCounts, TheSolverAgreesWithTheCapacityTableOnTheGroupedFamily) {
    std::mt19937_64 draw(33);
    for (int round = 0; round < 12; ++round) {
        const std::int64_t capacity = 200000 + 1000 * round;
        std::vector<std::int64_t> bases;
        for (int j = 1; j <= 4 + round % 5; ++j)
            bases.push_back((capacity >> j) + capacity / 1000 * (round % 3));
        const Choices choices = clustered(draw, 12, bases, 10, 100 + 100 * (round % 3));
        std::vector<WideItem> items;
        for (const OpenChoice& c : choices) items.push_back({c.value, c.weight});
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const std::optional<ChoiceSearch> table = CapacityTable::solve(choices, capacity, none);
        ASSERT_TRUE(table);
        for (const std::uint64_t mebibytes : {512, 1}) {
            SCOPED_TRACE(::testing::Message() << mebibytes << " MiB");
            const KnapsackSolution solved =
                solveKnapsack(items, capacity, SolverLimits{60.0, mebibytes << 20});
            EXPECT_EQ(KnapsackSolution::Status::optimal, solved.status);
            EXPECT_EQ(Total(table->value), solved.value);
        }
    }
}

}  // namespace
