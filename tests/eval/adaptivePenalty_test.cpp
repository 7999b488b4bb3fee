#include <gtest/gtest.h>

#include <stdexcept>

#include "eval/eoAdaptivePenalty.h"

namespace {

// Coefficient 10, window 3, relaxed by 2, tightened by 3. F: best feasible, I: infeasible.
TEST(AdaptivePenalty, MovesWithTheFeasibilityOfTheRecentBests) {
    eoAdaptivePenalty penalty(10.0, 3, 2.0, 3.0);
    struct Step {
        bool feasible;
        double after;
    } steps[] = {
        {true, 10.0},   // F: the window is not full yet
        {true, 10.0},   // F F
        {true, 5.0},    // F F F: all feasible, relaxed
        {true, 2.5},    // F F F again
        {false, 2.5},   // F F I: mixed
        {false, 2.5},   // F I I
        {false, 7.5},   // I I I: all infeasible, tightened
        {false, 22.5},  // I I I
        {true, 22.5},   // I I F
    };
    for (const Step& s : steps) {
        penalty.recordBest(s.feasible);
        EXPECT_DOUBLE_EQ(s.after, penalty.coefficient());
    }
}

TEST(AdaptivePenalty, RefusesFactorsThatCannotMoveOrCycle) {
    EXPECT_THROW(eoAdaptivePenalty(0.0, 3, 2.0, 3.0), std::invalid_argument);
    EXPECT_THROW(eoAdaptivePenalty(1.0, 0, 2.0, 3.0), std::invalid_argument);
    EXPECT_THROW(eoAdaptivePenalty(1.0, 3, 1.0, 3.0), std::invalid_argument);
    EXPECT_THROW(eoAdaptivePenalty(1.0, 3, 2.0, 2.0), std::invalid_argument);
}

}  // namespace
