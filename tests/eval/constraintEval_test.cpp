/*
 * Checks two evaluators for individuals that may break a constraint: one subtracts a penalty from
 * the objective, the other scores repaired genes and may write them back. The tests share a toy
 * problem in which a third one already violates the constraint, and the repair tests use the
 * penalty evaluator as their scorer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/eoBit.h"
#include "eval/eoPenaltyEval.h"
#include "eval/eoRepairEval.h"
#include "ops/eoMonOp.h"
#include "random/eoRng.h"
#include "support/individuals.h"

namespace {

using Bits = eoBit<double>;

// Objective: the count of ones; violation: ones past the first two.
eoPenaltyEval<Bits>::Measure onesOverTwo(const Bits& b) {
    double ones = 0;
    for (bool gene : b) ones += gene;
    // Without the lower bound, "1000" would have violation -1 and a linear penalty would raise its
    // fitness.
    return {ones, std::max(0.0, ones - 2)};
}

TEST(PenaltyEval, SubtractsTheCoefficientTimesTheShapeOfTheViolation) {
    struct Case {
        eoPenaltyShape shape;
        const char* genes;
        double fitness;
    };
    // For "1111" the objective is 4 and the violation 2, so the shapes give 1, -2 and about 1.62.
    // At violation 1 linear and logarithmic agree, so only the "1111" rows tell them apart.
    const Case cases[] = {
        {eoPenaltyShape::linear, "1100", 2.0},  // no violation, no penalty
        {eoPenaltyShape::logarithmic, "1100", 2.0},
        {eoPenaltyShape::linear, "1110", 3.0 - 1.5 * 1},
        {eoPenaltyShape::linear, "1111", 4.0 - 1.5 * 2},
        {eoPenaltyShape::quadratic, "1111", 4.0 - 1.5 * 4},
        {eoPenaltyShape::logarithmic, "1111", 4.0 - 1.5 * std::log2(3.0)},
        {eoPenaltyShape::logarithmic, "1110", 3.0 - 1.5 * 1},
    };
    for (const Case& c : cases) {
        eoPenaltyEval<Bits> eval(onesOverTwo, c.shape, 1.5);
        Bits b = bitsFrom(c.genes);
        eval(b);
        EXPECT_DOUBLE_EQ(c.fitness, b.fitness()) << c.genes << ' ' << int(c.shape);
        // These genes cannot score 99, so a second computation would show.
        b.setFitness(99);
        eval(b);
        EXPECT_EQ(99, b.fitness()) << "a valid fitness is kept";
    }
}

// Clears the genes from the back until at most two are set; counts its calls.
class KeepTwo : public eoMonOp<Bits> {
  public:
    bool operator()(Bits& b) override {
        ++calls;
        int ones = 0;
        for (bool gene : b) ones += gene;
        bool changed = false;
        // The index is tested before it is decremented, so the unsigned value stops at 0 and an
        // empty individual is left alone. "11111" loses its last three ones and becomes "11000".
        for (std::size_t i = b.size(); i-- > 0 && ones > 2;)
            if (b[i]) {
                b[i] = false;
                --ones;
                changed = true;
            }
        return changed;
    }
    int calls = 0;
};

TEST(RepairEval, ScoresTheRepairedGenes_WritesThemBackAlwaysOrNever) {
    KeepTwo repair;
    // Unrepaired, "11111" would score 5 - 10 * 3 = -25, so a fitness of 2 can only come from the
    // repaired genes.
    eoPenaltyEval<Bits> score(onesOverTwo, eoPenaltyShape::linear, 10);
    for (double share : {0.0, 1.0}) {
        eoRepairEval<Bits> eval(repair, score, share);
        Bits b = bitsFrom("11111");
        eval(b);
        EXPECT_EQ(2.0, b.fitness()) << "the repaired genes' fitness, not a penalised one";
        EXPECT_EQ(share == 1.0 ? "11000" : "11111", genesOf(b)) << share;
        // The operator is shared by both shares and its count runs on, so the second evaluation is
        // compared with the count just before it.
        const int calls = repair.calls;
        eval(b);
        EXPECT_EQ(calls, repair.calls) << "a valid fitness costs nothing";
    }
    EXPECT_THROW(eoRepairEval<Bits>(repair, score, 1.5), std::invalid_argument);
    // NaN compares false with both bounds, so a check for values outside them would miss it.
    EXPECT_THROW(eoRepairEval<Bits>(repair, score, std::nan("")), std::invalid_argument);
}

// Shares 0 and 1 decide without a coin, any other share with exactly one per evaluation: a
// stray draw would shift every later decision of the run.
TEST(RepairEval, OnlySharesBetweenTheEndsDrawACoin) {
    KeepTwo repair;
    eoPenaltyEval<Bits> score(onesOverTwo, eoPenaltyShape::linear, 10);
    const struct {
        double share;
        int coins;
    } cases[] = {{0.0, 0}, {1.0, 0}, {0.5, 1}, {0.05, 1}};
    for (const auto& c : cases) {
        eoRepairEval<Bits> eval(repair, score, c.share);
        // Seeded after the evaluator is built, so that only draws made by the evaluation count.
        rng.setSeed(11);
        Bits b = bitsFrom("11111");
        eval(b);
        eoRng replay(11);
        // The replay skips the expected coins; the next words agree only if the evaluation drew
        // exactly as many.
        for (int coin = 0; coin < c.coins; ++coin) replay.nextWord();
        EXPECT_EQ(replay.nextWord(), rng.nextWord()) << c.share;
    }
}

TEST(RepairEval, AShareWritesBackAboutThatShareOfTheEvaluations) {
    rng.setSeed(5);
    KeepTwo repair;
    eoPenaltyEval<Bits> score(onesOverTwo, eoPenaltyShape::linear, 10);
    eoRepairEval<Bits> eval(repair, score, 0.05);
    int written = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        Bits b = bitsFrom("1111");
        eval(b);
        EXPECT_EQ(2.0, b.fitness());
        written += genesOf(b) == "1100";
    }
    // 20000 * 0.05 gives 1000 expected write-backs with a standard deviation of about 31, so the
    // tolerance is nearly four deviations.
    EXPECT_NEAR(1000, written, 120);
}

}  // namespace
