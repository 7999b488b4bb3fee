#include "optimum/branchAndBound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Four choices already in ratio order (2, 1.5, 1, 0.5) and room 10. Packing first, the search
// goes: node 1 packs 10/5 (room 5), node 2 cannot pack 9/6, node 3 packs 4/4 (room 1), node 4
// cannot pack 1/2, node 5 reaches 14, node 6 drops the 4/4 branch (10 + 1 <= 14) and node 7 the
// 10/5 one (13 <= 14), which ends the search.
const std::vector<OpenChoice> fourChoices = {{10, 5, 0}, {9, 6, 1}, {4, 4, 2}, {1, 2, 3}};
constexpr std::int64_t room = 10;

// The bound left open after each node limit, worked out by hand: before any node, the LP bound
// 10 + 5 * 9/6 = 17; after node 1 the packed branch still has 10 + floor(7.5) = 17; after node 3
// the current branch has 14 + floor(1/2) = 14, the packed 10/5 left out 9 + 4 = 13 and the
// packed 4/4 left out 10 + 1 = 11, so 14; from node 7 on the search is complete.
TEST(BranchAndBound, TheBoundLeftOpenUnderANodeLimitIsTheLargestOverTheOpenBranches) {
    const RatioSortedChoices sorted(fourChoices);
    const ChoiceSearch nothing{false, 0, std::numeric_limits<std::int64_t>::max(),
                               std::vector<bool>(fourChoices.size(), false)};
    const Deadline none(60.0);
    struct Case {
        std::uint64_t nodes;
        bool proven;
        std::int64_t value;
        std::int64_t upperBound;
    };
    const Case cases[] = {{0, false, 0, 17}, {1, false, 0, 17},  {2, false, 0, 14},
                          {3, false, 0, 14}, {5, false, 14, 14}, {7, true, 14, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        const ChoiceSearch search = BranchAndBound::solve(sorted, room, nothing, none, c.nodes);
        EXPECT_EQ(c.proven, search.proven);
        EXPECT_EQ(c.value, search.value);
        EXPECT_EQ(c.upperBound, search.upperBound);
    }
}

}  // namespace
