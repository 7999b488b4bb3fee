// The self-adaptive penalty against populations worked by hand. q(s) = (e^(2s) - 1) / (e^2 - 1):
// q(0.25) = 0.101536, q(0.5) = 0.268941.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoSelfAdaptivePenalty.h"
#include "eval/eoSelfAdaptivePopEval.h"

namespace {

struct Population {
    const char* what;
    std::size_t constraints;
    std::vector<double> objectives;
    std::vector<double> violations;  // member by member, one per constraint
    std::vector<double> fitness;
};

TEST(SelfAdaptivePenalty, ScoresPopulationsAsWorkedByHand) {
    const Population cases[] = {
        // Largest violations 4 and 6: infeasibilities 0, 0.25, 1, 0.25, 0. Best 10 (feasible),
        // worst 20, lowest 6. Stage 1 brings the worst down by 10 (s: 0, 0.25, 1, 0.25, 0):
        // 10, 11.5, 10, 3.5, 8; g = (10 - 6) / 10 = 0.4; 11.5 - 0.4 * 11.5 * q(0.25), ...
        {"the worst beats the best's objective",
         2,
         {10, 14, 20, 6, 8},
         {0, 0, 2, 0, 4, 6, 0, 3, 0, 0},
         {10, 11.03293290917886, 6, 3.3578491462718274, 8}},
        // Best 10, worst 6 (no stage 1), lowest 3: g = (6 - 3) / 6 = 0.5; the worst ends at 3,
        // the half as infeasible 12 at 12 - 0.5 * 12 * q(0.5), still above the best.
        {"the worst already below the best",
         1,
         {10, 6, 12, 3},
         {0, 2, 1, 0},
         {10, 3, 10.38635147178003, 3}},
        // Nothing feasible: the best is the least infeasible 5 (i = 1/3), the worst 9 (i = 1);
        // stage 1 takes 4 s from each, s = 0, 1, 0.5; the lowest objective is then 5, g = 0.
        {"nothing feasible", 1, {5, 9, 7}, {1, 3, 2}, {5, 5, 5}},
        // Best the empty selection, 0: stage 1 brings the worst to 0 and no factor moves it.
        {"a best of 0", 1, {0, 4}, {0, 2}, {0, 0}},
        {"all feasible", 2, {3, 1, 2}, {0, 0, 0, 0, 0, 0}, {3, 1, 2}},
        // No spread of infeasibility: no penalty can reorder them.
        {"all equally infeasible", 1, {3, 7}, {2, 2}, {3, 7}},
        {"an empty population", 3, {}, {}, {}},
    };
    for (const Population& p : cases) {
        eoSelfAdaptivePenalty penalty(p.constraints);
        const std::vector<double> fitness = penalty(p.objectives, p.violations);
        ASSERT_EQ(p.fitness.size(), fitness.size()) << p.what;
        for (std::size_t k = 0; k < fitness.size(); ++k)
            EXPECT_NEAR(p.fitness[k], fitness[k], 1e-12) << p.what << ", member " << k;
    }
}

// A second population reuses the penalty: the largest violations are this population's own.
TEST(SelfAdaptivePenalty, DrawsItsScaleFromEachPopulationAnew) {
    eoSelfAdaptivePenalty penalty(1);
    penalty({1, 2}, {0, 100});
    penalty({10, 20, 30}, {0, 1, 2});
    EXPECT_EQ((std::vector<double>{0, 0.5, 1}), penalty.infeasibilities());
    EXPECT_DOUBLE_EQ(10.0, penalty({10, 20, 30}, {0, 1, 2})[2]);  // the worst at the lowest
}

using Bits = eoBit<double>;

// Gives each new member -1, which the scoring of the generation replaces.
class FlatEval : public eoEvalFunc<Bits> {
  public:
    void operator()(Bits& member) override {
        if (member.isInvalid()) member.setFitness(-1);
    }
};

// A generation's parents and offspring on one scale: the invalid offspring are evaluated (and
// counted) first, then both populations scored together, parents first. Genes: the objective in
// the first two bits, the violation in the last two.
TEST(SelfAdaptivePopEval, ScoresTheParentsAndOffspringTogether) {
    FlatEval flat;
    eoEvalFuncCounter<Bits> counted(flat, "Eval. ");
    eoSelfAdaptivePopEval<Bits> popEval(
        counted,
        [](const Bits& member, double* violation) {
            *violation = 2 * member[2] + member[3];
            return 10.0 + 2 * member[0] + member[1];
        },
        1);
    eoPop<Bits> parents, offspring;
    for (const char* genes : {"1100", "0000"}) {
        Bits member;
        for (const char* g = genes; *g; ++g) member.push_back(*g == '1');
        member.setFitness(0);
        parents.push_back(member);
    }
    for (const char* genes : {"1111", "0110"}) {
        Bits member;
        for (const char* g = genes; *g; ++g) member.push_back(*g == '1');
        offspring.push_back(member);
    }
    popEval(parents, offspring);
    EXPECT_EQ(2u, counted.current());
    // Objectives 13, 10, 13, 11; violations 0, 0, 3, 2.
    eoSelfAdaptivePenalty penalty(1);
    const std::vector<double> expected = penalty({13, 10, 13, 11}, {0, 0, 3, 2});
    EXPECT_EQ(expected, (std::vector<double>{parents[0].fitness(), parents[1].fitness(),
                                             offspring[0].fitness(), offspring[1].fitness()}));
    EXPECT_DOUBLE_EQ(10.0, offspring[0].fitness());  // the most infeasible at the lowest
}

TEST(SelfAdaptivePenalty, RefusesViolationsThatDoNotMatchTheConstraints) {
    EXPECT_THROW(eoSelfAdaptivePenalty(0), std::invalid_argument);
    eoSelfAdaptivePenalty penalty(2);
    EXPECT_THROW(penalty({1, 2}, {0, 0, 0}), std::invalid_argument);
}

}  // namespace
