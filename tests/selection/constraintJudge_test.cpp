// A run's comparison rule: the epsilon level started from the first population and its schedule,
// the fitness rule reading the members' fitness, the ranking ranked once a generation.
#include <gtest/gtest.h>

#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "random/eoRng.h"
#include "selection/eoConstraintJudge.h"

namespace {

using Bits = eoBit<double>;

eoPop<Bits> withFitness(const std::vector<double>& fitness) {
    eoPop<Bits> pop;
    for (double f : fitness) {
        pop.push_back(Bits());
        pop.back().setFitness(f);
    }
    return pop;
}

// Violations 0 5 1 3 2 8 0 4 6 7, objectives 10 more: ordered by violation, the member a fifth of
// the way up has 1, the start.
// 50 generations: the level falls as (1 - t/10)^2 and is 0 from generation 10 on.
TEST(ConstraintJudge, EpsilonStartsFromTheFirstPopulationAndFollowsItsSchedule) {
    std::vector<eoConstrainedScore> scores;
    for (double v : {0, 5, 1, 3, 2, 8, 0, 4, 6, 7}) scores.push_back({10 + v, v});
    const eoPop<Bits> pop = withFitness(std::vector<double>(scores.size(), 0.0));
    eoConstraintJudge judge(eoComparisonRule::epsilon, 0.45, 50);
    judge.prepare(pop, scores, 0);
    EXPECT_DOUBLE_EQ(1.0, judge.epsilonLevel());
    // Violation 1 is within: the objective 11 beats 10, where Deb's rules take the feasible one.
    EXPECT_TRUE(judge.better(2, 0, scores));
    EXPECT_TRUE(judge.better(4, 3, scores));  // violations 2 and 3, beyond: the smaller
    scores[0].violation = 100;                // a later population does not move the start
    judge.prepare(pop, scores, 5);
    EXPECT_DOUBLE_EQ(0.25, judge.epsilonLevel());
    judge.prepare(pop, scores, 10);
    EXPECT_DOUBLE_EQ(0.0, judge.epsilonLevel());
    EXPECT_TRUE(judge.better(6, 2, scores));  // at 0, violation 0 beats violation 1
}

TEST(ConstraintJudge, TheFitnessRuleReadsTheMembersFitness) {
    const std::vector<eoConstrainedScore> scores = {{1, 0}, {9, 0}, {5, 2}};
    const eoPop<Bits> pop = withFitness({3, 1, 7});
    eoConstraintJudge judge(eoComparisonRule::fitness, 0.45, 10);
    judge.prepare(pop, scores, 0);
    EXPECT_TRUE(judge.better(2, 0, scores));
    EXPECT_TRUE(judge.better(0, 1, scores));
    // The child's fitness 2 is below every member's but 1: member 1 leaves.
    std::vector<eoConstrainedScore> withChild = scores;
    withChild.push_back({0, 0});
    EXPECT_EQ(1u, judge.loser(withChild, 2));
    EXPECT_EQ(3u, judge.loser(withChild, 0.5));  // worse than all: the child itself
}

// Within a generation the ranking's positions stay; the next generation ranks again.
TEST(ConstraintJudge, TheRankingRanksOnceAGeneration) {
    rng.setSeed(11);
    const std::vector<eoConstrainedScore> scores = {{1, 3}, {9, 1}, {5, 2}, {7, 0}};
    const eoPop<Bits> pop = withFitness({0, 0, 0, 0});
    eoConstraintJudge judge(eoComparisonRule::ranking, 0.45, 10);
    judge.prepare(pop, scores, 0);
    const std::uint32_t after = eoRng(rng).nextWord();
    judge.prepare(pop, scores, 0);
    EXPECT_EQ(after, eoRng(rng).nextWord());  // no draws: the same ranking
    judge.prepare(pop, scores, 1);
    EXPECT_NE(after, eoRng(rng).nextWord());
    EXPECT_TRUE(judge.better(3, 0, scores));  // 7 feasible before 1 with violation 3, always
}

}  // namespace
