#include <gtest/gtest.h>

#include <vector>

#include "continue/eoFeasibleStat.h"
#include "core/eoBit.h"
#include "core/eoPop.h"

namespace {

using Bits = eoBit<double>;

// A member's first gene says whether it fits, its length is its objective.
eoConstrainedScore measured(const Bits& b) {
    return {static_cast<double>(b.size()), b[0] ? 0.0 : 1.0};
}

eoPop<Bits> membersOf(const std::vector<std::pair<unsigned, bool>>& shapes) {
    eoPop<Bits> pop;
    for (auto [length, fits] : shapes) pop.push_back(Bits(length, fits));
    return pop;
}

TEST(FeasibleStat, TheShareThatFitsAndTheBestAmongThemWhateverTheOthersScore) {
    eoFeasibleStat<Bits> stat(measured);
    // The longest member does not fit: the best feasible is 5, not 9.
    stat(membersOf({{3, true}, {9, false}, {5, true}, {2, false}}));
    EXPECT_DOUBLE_EQ(0.5, stat.feasibleShare());
    ASSERT_TRUE(stat.anyFeasible());
    EXPECT_DOUBLE_EQ(5.0, stat.bestFeasible());

    stat(membersOf({{3, false}, {9, false}}));
    EXPECT_DOUBLE_EQ(0.0, stat.feasibleShare());
    EXPECT_FALSE(stat.anyFeasible());

    stat(membersOf({}));
    EXPECT_DOUBLE_EQ(0.0, stat.feasibleShare());
    EXPECT_FALSE(stat.anyFeasible());
}

}  // namespace
