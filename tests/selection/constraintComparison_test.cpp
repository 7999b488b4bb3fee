// The comparison rules of constraint handling against orderings worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "random/eoRng.h"
#include "selection/eoConstraintComparison.h"

namespace {

using Score = eoConstrainedScore;

struct Pair {
    Score a;
    Score b;
    bool aBetter;
    bool bBetter;
};

TEST(FeasibilityRules, FeasibleByObjectiveThenFeasibleFirstThenLessViolation) {
    const Pair pairs[] = {
        {{10, 0}, {8, 0}, true, false},     // both feasible: the objective
        {{1, 0}, {100, 0.1}, true, false},  // feasible beats infeasible, whatever its objective
        {{5, 2}, {100, 3}, true, false},    // both infeasible: the smaller violation
        {{5, 2}, {9, 2}, false, false},     // equal violations: neither, the objective is not read
        {{7, 0}, {7, 0}, false, false},
    };
    const eoFeasibilityRules better;
    for (const Pair& p : pairs) {
        EXPECT_EQ(p.aBetter, better(p.a, p.b)) << p.a.objective << ' ' << p.b.objective;
        EXPECT_EQ(p.bBetter, better(p.b, p.a)) << p.a.objective << ' ' << p.b.objective;
    }
}

TEST(EpsilonLevel, ViolationsWithinTheLevelCountAsNone) {
    eoEpsilonLevel better(1.0, 10, 2.0);
    const Pair pairs[] = {
        {{5, 0.5}, {9, 1.0}, false, true},  // both within 1: the objective
        {{5, 0.5}, {9, 2.0}, true, false},  // one beyond: the violation
        {{3, 4.0}, {2, 4.0}, true, false},  // equal violations beyond: the objective
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(p.aBetter, better(p.a, p.b));
        EXPECT_EQ(p.bBetter, better(p.b, p.a));
    }
    // At level 0 it is Deb's rules.
    better.atGeneration(10);
    EXPECT_TRUE(better({5, 0.5}, {9, 1.0}));
}

// eps0 = 8, Tc = 4, cp = 2: 8 (1 - t/4)^2 is 8, 4.5, 2, 0.5, then 0 from generation 4 on.
TEST(EpsilonLevel, FollowsTheScheduleToZeroAtTheControlGeneration) {
    eoEpsilonLevel level(8.0, 4, 2.0);
    const double expected[] = {8.0, 4.5, 2.0, 0.5, 0.0, 0.0};
    for (unsigned t = 0; t < 6; ++t) {
        level.atGeneration(t);
        EXPECT_DOUBLE_EQ(expected[t], level.epsilon()) << "generation " << t;
    }
    EXPECT_THROW(eoEpsilonLevel(-1.0, 4, 2.0), std::invalid_argument);
}

// Two infeasible individuals, the first of lower objective and lower violation: the objective
// swaps them, the violation keeps them, so one sweep swaps them with the chance given. Two
// feasible ones go by objective whatever the chance.
TEST(StochasticRanking, SwapsAPairTheRulesDisagreeOnWithTheObjectivesChance) {
    rng.setSeed(25);
    const std::vector<Score> disputed = {{1, 1}, {2, 2}};
    for (double chance : {0.0, 0.45, 1.0}) {
        int swapped = 0;
        const int trials = 20000;
        for (int k = 0; k < trials; ++k)
            swapped += eoStochasticRanking(disputed, chance, 1, rng)[0] == 1;
        EXPECT_NEAR(chance, static_cast<double>(swapped) / trials, 0.015) << chance;
    }
    EXPECT_EQ((std::vector<std::size_t>{1, 0}), eoStochasticRanking({{1, 0}, {2, 0}}, 0.0, 1, rng));
}

// With no chance for the objective and sweeps enough, the ranking is the sort by Deb's rules.
TEST(StochasticRanking, WithoutTheObjectivesChanceSortsByTheFeasibilityRules) {
    const std::vector<Score> scores = {{4, 3}, {9, 0}, {50, 1}, {2, 0}, {7, 0.5}, {60, 3.5}};
    std::vector<std::size_t> expected(scores.size());
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return eoFeasibilityRules{}(scores[a], scores[b]);
    });
    EXPECT_EQ((std::vector<std::size_t>{1, 3, 4, 2, 0, 5}), expected);
    EXPECT_EQ(expected, eoStochasticRanking(scores, 0.0, 6, rng));
}

TEST(ComparisonTournament, TheRulesPickTheWinnerAndTheWorst) {
    rng.setSeed(3);
    const std::vector<Score> scores = {{4, 3}, {9, 0}, {50, 1}, {2, 0}};
    const eoFeasibilityRules rules;
    // 64 draws of 4 miss the best with chance (3/4)^64, below 1e-7.
    EXPECT_EQ(1u, eoComparisonTournament(scores, 64, rules, rng));
    EXPECT_EQ(0u, eoWorstUnder(scores, rules));
    // A size of 1 is a uniform draw: every index comes up.
    std::vector<int> seen(4, 0);
    for (int k = 0; k < 200; ++k) ++seen[eoComparisonTournament(scores, 1, rules, rng)];
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n > 0; }));
    EXPECT_THROW(eoComparisonTournament({}, 2, rules, rng), std::out_of_range);
}

}  // namespace
