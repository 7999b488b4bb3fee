/*
 * Checks crossover, two mutations and random initialisation for individuals that hold an ordering
 * of the items 0 to n - 1. The operators draw from the global generator, which the sampling tests
 * seed once before their many trials. Results are compared with every outcome the operator may
 * give, or counted to show that all outcomes occur.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "core/eoPerm.h"
#include "ops/eoInsertionMutation.h"
#include "ops/eoOrderXover.h"
#include "ops/eoSwapMutation.h"
#include "random/eoInitPermutation.h"
#include "random/eoRng.h"

namespace {

using Perm = eoPerm<double>;
using Items = std::vector<unsigned>;

Items itemsOf(const Perm& p) { return {p.begin(), p.end()}; }

bool isOrdering(const Perm& p) { return Perm::isOrdering(itemsOf(p)); }

// Draws from the global generator, so the orderings repeat only if the caller has seeded it.
Perm shuffled(unsigned n) {
    Perm p;
    eoInitPermutation<Perm> init(n);
    init(p);
    return p;
}

// `child` is order crossover's result of `own` and `other` for some cuts: own's genes on
// [first, second], the rest in other's order starting after second, both cyclically.
bool isOrderCrossoverOf(const Perm& child, const Perm& own, const Perm& other) {
    const std::size_t n = own.size();
    // Tries every segment with first <= second and accepts the child if one of them explains it.
    for (std::size_t first = 0; first < n; ++first)
        for (std::size_t second = first; second < n; ++second) {
            Items expected(n);
            std::vector<bool> kept(n, false);
            // The inner assignment yields the item, which then serves as an index into kept. This
            // needs own and other to be orderings of 0 to n - 1.
            for (std::size_t i = first; i <= second; ++i) kept[expected[i] = own[i]] = true;
            std::size_t place = (second + 1) % n;
            // Passing over kept items leaves exactly as many as there are free places, so the
            // segment is never overwritten. With own 0 1 2 3, other 3 2 1 0 and the segment 1 to
            // 2, item 0 goes to place 3 and item 3 to place 0, giving 3 1 2 0.
            for (std::size_t k = 0; k < n; ++k) {
                const unsigned item = other[(second + 1 + k) % n];
                if (kept[item]) continue;
                expected[place] = item;
                place = (place + 1) % n;
            }
            if (expected == itemsOf(child)) return true;
        }
    return false;
}

TEST(OrderCrossover, ChildrenAreOrderingsBuiltFromASegmentAndTheOtherParentsOrder) {
    rng.setSeed(17);
    eoOrderXover<Perm> cross;
    EXPECT_EQ("eoOrderXover", cross.typeName());
    for (unsigned n : {2u, 3u, 7u, 12u}) {
        for (int trial = 0; trial < 200; ++trial) {
            const Perm a = shuffled(n);
            const Perm b = shuffled(n);
            // The operator changes its arguments in place, so the parents are kept apart for the
            // comparison.
            Perm childA = a;
            Perm childB = b;
            EXPECT_TRUE(cross(childA, childB));
            ASSERT_TRUE(isOrdering(childA) && isOrdering(childB)) << n;
            EXPECT_TRUE(isOrderCrossoverOf(childA, a, b)) << n;
            EXPECT_TRUE(isOrderCrossoverOf(childB, b, a)) << n;
        }
    }
}

TEST(OrderCrossover, LeavesWhatItCannotCrossAlone) {
    eoOrderXover<Perm> cross;
    Perm one(1);
    Perm other(1);
    EXPECT_FALSE(cross(one, other));
    Perm shorter(3);
    Perm longer = shuffled(4);
    const Items before = itemsOf(longer);
    EXPECT_FALSE(cross(shorter, longer));
    EXPECT_EQ(before, itemsOf(longer));
}

TEST(SwapMutation, ExchangesExactlyTwoPlaces_AllPairsReachable) {
    rng.setSeed(3);
    eoSwapMutation<Perm> swap;
    std::map<std::pair<std::size_t, std::size_t>, int> pairs;
    for (int trial = 0; trial < 2000; ++trial) {
        Perm p(5);
        EXPECT_TRUE(swap(p));
        std::vector<std::size_t> moved;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i] != i) moved.push_back(i);
        // Must stop the test on failure, as the next lines index both entries. The new individual
        // is 0 1 2 3 4, so a place has changed exactly when its item differs from its index.
        ASSERT_EQ(2u, moved.size());
        EXPECT_EQ(moved[0], p[moved[1]]);
        ++pairs[{moved[0], moved[1]}];
    }
    // Five places form 5 * 4 / 2 = 10 pairs; moved is ascending, so each pair has a single key.
    EXPECT_EQ(10u, pairs.size());
    Perm single(1);
    EXPECT_FALSE(swap(single));
}

// Every outcome is one gene taken out and put back elsewhere, the others in their order; every one
// of the 16 distinct outcomes for five items (moving a gene next door equals swapping neighbours)
// is reached.
TEST(InsertionMutation, MovesOneGeneKeepingTheOthersInOrder_AllMovesReachable) {
    std::set<Items> moves;
    // There are 20 moves with from != to, and the 4 neighbouring pairs give the same result in
    // both directions, which leaves 16. The target is an index after the removal: moving 0 to 2
    // gives 1 2 0 3 4.
    for (std::size_t from = 0; from < 5; ++from)
        for (std::size_t to = 0; to < 5; ++to) {
            if (from == to) continue;
            Items items{0, 1, 2, 3, 4};
            items.erase(items.begin() + from);
            items.insert(items.begin() + to, unsigned(from));
            moves.insert(items);
        }
    ASSERT_EQ(16u, moves.size());
    rng.setSeed(5);
    eoInsertionMutation<Perm> insert;
    std::set<Items> seen;
    for (int trial = 0; trial < 2000; ++trial) {
        Perm p(5);
        EXPECT_TRUE(insert(p));
        EXPECT_TRUE(moves.count(itemsOf(p))) << ::testing::PrintToString(itemsOf(p));
        seen.insert(itemsOf(p));
    }
    EXPECT_EQ(moves, seen);
    Perm single(1);
    EXPECT_FALSE(insert(single));
}

// Every ordering of four items about equally often: 24 outcomes, 24000 draws.
TEST(PermutationInit, DrawsEveryOrderingAboutEquallyOften) {
    rng.setSeed(11);
    eoInitPermutation<Perm> init(4);
    std::map<Items, int> seen;
    for (int trial = 0; trial < 24000; ++trial) {
        Perm p;
        // A valid fitness is set first so that the check after init shows that init itself
        // invalidated it.
        p.setFitness(1);
        init(p);
        EXPECT_TRUE(p.isInvalid());
        ++seen[itemsOf(p)];
    }
    ASSERT_EQ(24u, seen.size());
    // The expected count is 24000 / 24 = 1000 with a standard deviation of about 31, so 150 allows
    // nearly five deviations.
    for (const auto& [order, count] : seen) EXPECT_NEAR(1000, count, 150);
}

}  // namespace
