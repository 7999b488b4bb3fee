/*
 * Checks the knapsack solver and the exact searches beneath it against answers found another way:
 * brute force on up to 12 items, the capacity table on larger instances, the same instance at
 * another scale, or results worked out by hand. Reducing an instance settles some items and leaves
 * open choices; a search returns one flag per open choice, and selectionFor turns these into a
 * selection over all items. A search's value covers the open choices alone, so settledValue has to
 * be added to get the value of the whole instance.
 */
#include "optimum/solveKnapsack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "optimum/branchAndBound.h"
#include "optimum/capacityTable.h"
#include "optimum/coreStates.h"
#include "optimum/ratioSortedChoices.h"
#include "optimum/reducedProblem.h"
#include "support/bruteForceOptimum.h"
#include "support/selectionTotals.h"

namespace {

using Items = std::vector<KnapsackItem>;
using Status = KnapsackSolution::Status;

// Writes a whole instance on one line, each item as value/weight, so that a failing random draw
// can be rebuilt by hand: two items might read "2 items, capacity 10: 9/11 4/5".
std::string describe(const Items& items, std::int32_t capacity) {
    std::ostringstream text;
    text << items.size() << " items, capacity " << capacity << ":";
    for (const KnapsackItem& item : items) text << ' ' << item.value << '/' << item.weight;
    return text.str();
}

// The selection must weigh what it says, be worth what it says and fit.
void expectConsistent(const Items& items, std::int32_t capacity, const KnapsackSolution& s) {
    // Fatal, because the loop below indexes the selection by item. It ends this helper only; the
    // calling test goes on.
    ASSERT_EQ(items.size(), s.selection.size());
    std::int64_t value = 0;
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!s.selection[i]) continue;
        value += items[i].value;
        weight += items[i].weight;
    }
    EXPECT_EQ(value, s.value);
    EXPECT_EQ(weight, s.weight);
    EXPECT_LE(s.weight, capacity);
    // Holds for unproven solutions too, so this helper also serves the runs cut short by a time
    // limit.
    EXPECT_LE(s.value, s.upperBound);
}

// 64 shifted left by 20 is 67,108,864 bytes, the same figure as manyBytes, so the whole solver and
// the core states run alone get equal memory.
const SolverLimits byTable{60.0, std::uint64_t{64} << 20};
const Deadline noDeadline(60.0);
constexpr std::uint64_t manyBytes = std::uint64_t{64} << 20;

// Each exact method on its own, from nothing packed, then the whole solver.
void expectMatchesBruteForce(const Items& items, std::int32_t capacity) {
    SCOPED_TRACE(describe(items, capacity));
    // Empty when no selection fits, which can happen only with a negative capacity, as otherwise
    // packing nothing fits. The reduction must come to the same verdict before any search is worth
    // running.
    const std::optional<std::int64_t> expected = bruteForceOptimum(items, capacity);
    const ReducedProblem problem(items, capacity);
    ASSERT_EQ(expected.has_value(), problem.feasible());
    if (!expected) {
        EXPECT_EQ(Status::infeasible, solveKnapsack(items, capacity, byTable).status);
        return;
    }

    const std::vector<OpenChoice>& choices = problem.choices();
    // A start that gives the searches no help: nothing taken, value 0, not proven and the loosest
    // upper bound there is. Each search has to reach the optimum and its proof by its own work.
    const ChoiceSearch nothing{false, 0, std::numeric_limits<std::int64_t>::max(),
                               std::vector<bool>(choices.size(), false)};
    const RatioSortedChoices sorted(choices);
    std::vector<ChoiceSearch> searches = {
        BranchAndBound::solve(sorted, problem.remainingCapacity(), nothing, noDeadline),
        CoreStates::solve(sorted, problem.remainingCapacity(), nothing, noDeadline, manyBytes)};
    // The table's size depends on the capacity, so draws with a huge remaining capacity, as the
    // 32-bit extremes can give, are left to the other two searches.
    if (CapacityTable::bytesNeeded(choices.size(), problem.remainingCapacity()) < 1e8)
        searches.push_back(*CapacityTable::solve(choices, problem.remainingCapacity(), noDeadline));
    for (const ChoiceSearch& search : searches) {
        EXPECT_TRUE(search.proven);
        // The value claimed and the flags returned are checked apart: a search could count right
        // and still mark the wrong choices. Two of the searches work on the sorted view, yet all
        // must return flags in the order of problem.choices(), since selectionFor is given them
        // unchanged.
        EXPECT_EQ(*expected, problem.settledValue() + search.value);
        EXPECT_EQ(*expected, selectionTotals(items, problem.selectionFor(search.taken)).value);
    }

    const KnapsackSolution s = solveKnapsack(items, capacity, byTable);
    ASSERT_EQ(Status::optimal, s.status);
    EXPECT_EQ(*expected, s.value);
    // A proven optimum leaves no gap, so the bound has to come down to the value itself.
    EXPECT_EQ(s.value, s.upperBound);
    expectConsistent(items, capacity, s);
}

// Both ends of each range can be drawn. The steps multiply values and weights but not the
// capacity: "few kinds, many alike" draws 2 or 3 and so has values 10 or 15 and weights 6 or 9,
// under capacities of 0 to 25.
struct RandomCase {
    const char* name;
    int valueLow, valueHigh;
    int weightLow, weightHigh;
    int capacityLow, capacityHigh;
    int valueStep = 1, weightStep = 1;  // every value and weight drawn is a multiple of these
};

// Each row draws instances of 0 to 12 items from its ranges.
const RandomCase randomCases[] = {
    {"positive", 1, 100, 1, 100, 0, 400},
    {"zero values and weights", 0, 3, 0, 3, 0, 10},
    {"negative values and weights", -50, 50, -50, 50, -100, 100},
    {"zero capacity", -10, 10, -10, 10, 0, 0},
    {"negative capacity", -20, 20, -30, 10, -60, -1},
    {"items heavier than the capacity", 1, 100, 50, 500, 0, 120},
    {"equal ratios", 1, 1, 1, 1, 0, 30},
    {"few kinds, many alike", 2, 3, 2, 3, 0, 25, 5, 3},
    {"values and weights sharing divisors", 1, 40, 1, 40, 0, 700, 3, 2},
    {"even weights under odd capacities", 1, 9, 1, 9, 0, 201, 1, 2},
    {"extremes of the 32-bit range", std::numeric_limits<std::int32_t>::min(),
     std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
     std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
     std::numeric_limits<std::int32_t>::max()},
};

TEST(SolveKnapsack, EqualsBruteForceOnRandomInstances) {
    // The fixed seed makes a failure repeat. One generator runs through all the rows, so adding,
    // removing or moving a row changes the instances of the rows after it.
    std::mt19937 draw(20261222);
    for (const RandomCase& c : randomCases) {
        SCOPED_TRACE(c.name);
        std::uniform_int_distribution<int> value(c.valueLow, c.valueHigh);
        std::uniform_int_distribution<int> weight(c.weightLow, c.weightHigh);
        std::uniform_int_distribution<int> capacity(c.capacityLow, c.capacityHigh);
        for (int round = 0; round < 60; ++round) {
            // Sizes cycle through 0 to 12, so the 60 rounds meet each size at least four times,
            // the empty instance included, and brute force never faces more than 4,096 selections.
            Items items(static_cast<std::size_t>(round % 13));
            for (KnapsackItem& item : items)
                item = {c.valueStep * value(draw), c.weightStep * weight(draw)};
            expectMatchesBruteForce(items, capacity(draw));
        }
    }
}

// Numbers up to 2^62 in magnitude, where totals pass 2^63 and the open choices pass the 32-bit
// range: the whole solver against brute force in 128 bits.
struct WideCase {
    const char* name;
    std::int64_t valueLow, valueHigh;
    std::int64_t weightLow, weightHigh;
    std::int64_t capacityLow, capacityHigh;
};

// Two numbers of this size add up to 2^63, one more than a signed 64-bit integer holds, so even a
// pair of items needs Total for its sum.
constexpr std::int64_t top = wideMagnitude;

// In "totals past 2^63" the values start at 2^61, so four packed items already reach 2^63, while
// weights of at most 2^32 let eight items fit under a capacity of 2^35. Narrowing the capacities
// there could leave the wide sums untested.
const WideCase wideCases[] = {
    {"near 2^62, either sign", -top, top, -top, top, -top, top},
    {"near 2^62", top - (std::int64_t{1} << 40), top, top - (std::int64_t{1} << 40), top, 0, top},
    {"totals past 2^63", top / 2, top, 1, std::int64_t{1} << 32, std::int64_t{1} << 33,
     std::int64_t{1} << 35},
    {"wide values, narrow weights", 1, top, 1, 1000, 0, 5000},
    {"just past the 32-bit range", std::int64_t{1} << 31, std::int64_t{1} << 33,
     std::int64_t{1} << 31, std::int64_t{1} << 33, 0, std::int64_t{1} << 35},
};

TEST(SolveKnapsack, WideNumbersEqualBruteForceIn128Bits) {
    std::mt19937_64 draw(20270103);
    for (const WideCase& c : wideCases) {
        SCOPED_TRACE(c.name);
        std::uniform_int_distribution<std::int64_t> value(c.valueLow, c.valueHigh);
        std::uniform_int_distribution<std::int64_t> weight(c.weightLow, c.weightHigh);
        std::uniform_int_distribution<std::int64_t> capacity(c.capacityLow, c.capacityHigh);
        for (int round = 0; round < 60; ++round) {
            std::vector<WideItem> items(static_cast<std::size_t>(round % 13));
            for (WideItem& item : items) item = {value(draw), weight(draw)};
            const std::int64_t room = capacity(draw);
            // Total is named because the sums must be as wide as the solver's: in 64 bits, a few
            // values near 2^62 would overflow in the reference itself.
            const std::optional<Total> expected = bruteForceOptimum<WideItem, Total>(items, room);
            const KnapsackSolution s = solveKnapsack(items, room, byTable);
            SCOPED_TRACE("round " + std::to_string(round));
            if (!expected) {
                EXPECT_EQ(Status::infeasible, s.status);
                // With nothing that fits there is no value or selection left to compare.
                continue;
            }
            ASSERT_EQ(Status::optimal, s.status);
            EXPECT_TRUE(*expected == s.value)
                << decimalText(*expected) << " against " << decimalText(s.value);
            EXPECT_TRUE(s.value == s.upperBound);
            const SelectionTotals<Total> packed = selectionTotals<Total>(items, s.selection);
            // The wide weight is compared as well as the value, since either sum could go wrong
            // alone once it passes 64 bits.
            EXPECT_TRUE(packed.value == s.value && packed.weight == s.weight);
            EXPECT_TRUE(s.weight <= room);
        }
    }
}

// Runs the core states without the solver around them. The cast needs a remaining capacity within
// 64 bits, which the caller's numbers keep: 2,000 weights of at most 10,000,000, halved and times
// 1,027, come to about 1.03 * 10^13.
ChoiceSearch coreStatesFromNothing(const std::vector<WideItem>& items, std::int64_t capacity) {
    const ReducedProblem problem(items, capacity);
    const RatioSortedChoices sorted(problem.choices());
    const ChoiceSearch nothing{false, 0, std::numeric_limits<std::int64_t>::max(),
                               std::vector<bool>(problem.choices().size(), false)};
    return CoreStates::solve(sorted, static_cast<std::int64_t>(problem.remainingCapacity()),
                             nothing, noDeadline, manyBytes);
}

// Values times a and weights and capacity times b scale every packing's value by a and keep
// which packings fit: past the 32-bit range the 64-bit searches, with their products in 128
// bits, must find a times the optimum of the instance as read from a file.
TEST(SolveKnapsack, ScalingTheNumbersPastThe32BitRangeScalesTheOptimum) {
    // With these factors a value of 10,000,000 becomes 40,970,000,000 and a weight of 10,000,000
    // becomes 10,270,000,000, both beyond 2^32.
    constexpr std::int64_t a = 4097;
    constexpr std::int64_t b = 1027;
    struct Family {
        const char* name;
        std::int64_t (*value)(std::int64_t weight, std::mt19937_64& draw);
    };
    // The almost strongly correlated values lie 980,000 to 1,020,000 above their weights, which is
    // the strongly correlated family's fixed 1,000,000 give or take 20,000.
    const Family families[] = {
        {"uncorrelated",
         [](std::int64_t, std::mt19937_64& d) { return 1 + std::int64_t(d() % 10000000); }},
        {"strongly correlated", [](std::int64_t w, std::mt19937_64&) { return w + 1000000; }},
        {"almost strongly correlated",
         [](std::int64_t w, std::mt19937_64& d) { return w + 980000 + std::int64_t(d() % 40001); }},
        {"subset sum", [](std::int64_t w, std::mt19937_64&) { return w; }},
    };
    std::mt19937_64 draw(20270104);
    for (const Family& family : families) {
        for (std::size_t count : {50u, 400u, 2000u}) {
            SCOPED_TRACE(std::string(family.name) + ", " + std::to_string(count) + " items");
            std::vector<WideItem> read(count);
            std::vector<WideItem> scaled(count);
            std::int64_t total = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const std::int64_t weight = 1 + std::int64_t(draw() % 10000000);
                read[i] = {family.value(weight, draw), weight};
                // Built from the item just read, not drawn again, so the two instances differ in
                // scale alone and a packing of one is a packing of the other.
                scaled[i] = {a * read[i].value, b * weight};
                total += weight;
            }
            const std::int64_t capacity = total / 2;
            const KnapsackSolution expected = solveKnapsack(read, capacity, SolverLimits{});
            // Only optima are bound to scale by a. Two unproven values could differ in any way, so
            // the comparison below would mean nothing.
            ASSERT_EQ(Status::optimal, expected.status);
            const ReducedProblem problem(scaled, b * capacity);
            ASSERT_TRUE(problem.narrow());
            const KnapsackSolution s = solveKnapsack(scaled, b * capacity, SolverLimits{});
            ASSERT_EQ(Status::optimal, s.status);
            EXPECT_TRUE(Total(a) * expected.value == s.value) << decimalText(s.value);
            const SelectionTotals<Total> packed = selectionTotals<Total>(scaled, s.selection);
            EXPECT_TRUE(packed.value == s.value && packed.weight <= Total(b) * capacity);
            // The core states alone, from nothing, go the same way at either scale.
            const ChoiceSearch core = coreStatesFromNothing(scaled, b * capacity);
            const ChoiceSearch coreAsRead = coreStatesFromNothing(read, capacity);
            // The flags must be equal, not true: the core states may run out of memory on an
            // instance, but then they have to stop at both scales, holding packings whose values
            // still differ by exactly the factor a.
            EXPECT_EQ(coreAsRead.proven, core.proven);
            EXPECT_EQ(a * coreAsRead.value, core.value);
        }
    }
}

TEST(SolveKnapsack, TotalsAreWrittenExactlyInDecimal) {
    // The expected digits are written out, not computed. The third number has 25 digits where a
    // 64-bit integer ends at 19, and the last is negative as well as wide.
    const std::pair<Total, const char*> cases[] = {
        {0, "0"},
        {-7, "-7"},
        {Total(top) * 1000000, "4611686018427387904000000"},
        {-(Total(1) << 126), "-85070591730234615865843651857942052864"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(text, decimalText(number));
}

// Too many items for brute force: the three exact methods, and the whole solver, which hands
// them only the choices whose decisions the bounds leave open, must agree with each other on the
// classic hard families, where value follows weight.
TEST(SolveKnapsack, EveryExactMethodAgreesOnCorrelatedInstances) {
    struct Family {
        const char* name;
        int (*value)(int weight, std::mt19937& draw);
    };
    // The weakly correlated values lie within 100 of the weight and are raised to 1 where they
    // would fall below it: weight 30 with a draw of 0 gives -70, hence 1. In the subset sum family
    // every ratio is 1, so ratio order tells nothing about which items to take.
    const Family families[] = {
        {"uncorrelated", [](int, std::mt19937& d) { return 1 + static_cast<int>(d() % 1000); }},
        {"weakly correlated",
         [](int w, std::mt19937& d) { return std::max(1, w - 100 + static_cast<int>(d() % 201)); }},
        {"strongly correlated", [](int w, std::mt19937&) { return w + 100; }},
        {"subset sum", [](int w, std::mt19937&) { return w; }},
    };
    std::mt19937 draw(12);
    for (const Family& family : families) {
        for (std::size_t count : {20u, 40u, 80u}) {
            Items items(count);
            std::int64_t total = 0;
            for (KnapsackItem& item : items) {
                item.weight = 1 + static_cast<int>(draw() % 1000);
                item.value = family.value(item.weight, draw);
                total += item.weight;
            }
            const auto capacity = static_cast<std::int32_t>(total / 2);
            SCOPED_TRACE(std::string(family.name) + ", " + std::to_string(count) + " items");
            const ReducedProblem problem(items, capacity);
            const ChoiceSearch nothing{false, 0, std::numeric_limits<std::int64_t>::max(),
                                       std::vector<bool>(count, false)};
            // The reference for the other two. It is given the choices in their own order, so a
            // fault in the ratio sort cannot spoil both sides of the comparison.
            const ChoiceSearch table =
                *CapacityTable::solve(problem.choices(), problem.remainingCapacity(), noDeadline);
            const RatioSortedChoices sorted(problem.choices());
            const std::int64_t room = problem.remainingCapacity();
            // Both searches run before the first check, and the braced list lives until the loop
            // ends, so the reference into it stays valid.
            for (const ChoiceSearch& search :
                 {BranchAndBound::solve(sorted, room, nothing, noDeadline),
                  CoreStates::solve(sorted, room, nothing, noDeadline, manyBytes)}) {
                EXPECT_TRUE(search.proven);
                EXPECT_EQ(table.value, search.value);
                // The left side has no settledValue() added although the right side totals all
                // items, so this holds only as long as the reduction settles nothing of value in
                // these families.
                EXPECT_EQ(table.value,
                          selectionTotals(items, problem.selectionFor(search.taken)).value);
            }
            // Default limits here, not byTable, so the solver chooses its way under the settings a
            // caller would get without asking.
            const KnapsackSolution whole = solveKnapsack(items, capacity, SolverLimits{});
            EXPECT_EQ(Status::optimal, whole.status);
            EXPECT_EQ(problem.settledValue() + table.value, whole.value);
            expectConsistent(items, capacity, whole);
        }
    }
}

// Thousands of choices, most of them settled by the bounds before any search (by the ratio at
// which the LP splits a choice before the sort, then by the LP with each decision forced, each
// pass leaving the next far fewer), or alike and searched as bundles. The whole solver must find
// what the capacity table finds, where a bound a unit too low would settle a choice the optimum
// takes the other way, and bundles that missed a count would miss a packing.
TEST(SolveKnapsack, TheSearchesOverTheChoicesTheBoundsLeaveFindTheTablesOptimum) {
    struct Family {
        const char* name;
        KnapsackItem (*draw)(std::mt19937& draw);
    };
    // Initialisers in braces are evaluated left to right, so the uncorrelated family draws the
    // value before the weight on every compiler. In "two ratios" a value is two or three times the
    // weight, which leaves about a thousand items tied at each ratio.
    const Family families[] = {
        {"uncorrelated",
         [](std::mt19937& d) {
             return KnapsackItem{1 + static_cast<int>(d() % 100), 1 + static_cast<int>(d() % 100)};
         }},
        {"weakly correlated",
         [](std::mt19937& d) {
             const int w = 1 + static_cast<int>(d() % 100);
             return KnapsackItem{std::max(1, w - 10 + static_cast<int>(d() % 21)), w};
         }},
        {"two ratios, many of each",
         [](std::mt19937& d) {
             const int w = 1 + static_cast<int>(d() % 100);
             return KnapsackItem{w * (2 + static_cast<int>(d() % 2)), w};
         }},
        // Multiples 1 to 10 of two items: a score of kinds, each choice one of a hundred alike.
        {"multiples of two items",
         [](std::mt19937& d) {
             const int times = 1 + static_cast<int>(d() % 10);
             return d() % 2 ? KnapsackItem{5 * times, 3 * times}
                            : KnapsackItem{9 * times, 7 * times};
         }},
    };
    std::mt19937 draw(31);
    for (const Family& family : families) {
        Items items(2000);
        std::int64_t total = 0;
        for (KnapsackItem& item : items) {
            item = family.draw(draw);
            total += item.weight;
        }
        // Capacities of one and two thirds of the total weight put the break between packed and
        // unpacked items at two different places. Multiplying before dividing keeps the rounding
        // to one step: a total of 101 gives 67 for two thirds, where dividing first would give 66.
        for (const std::int64_t share : {1, 2}) {
            const auto capacity = static_cast<std::int32_t>(total * share / 3);
            SCOPED_TRACE(std::string(family.name) + ", capacity " + std::to_string(capacity));
            const ReducedProblem problem(items, capacity);
            // The table gets every choice the reduction leaves open, with none fixed by bounds, so
            // a choice wrongly settled inside the whole solver shows as a lower value there.
            const ChoiceSearch table =
                *CapacityTable::solve(problem.choices(), problem.remainingCapacity(), noDeadline);
            const KnapsackSolution whole = solveKnapsack(items, capacity, SolverLimits{});
            EXPECT_EQ(Status::optimal, whole.status);
            EXPECT_EQ(problem.settledValue() + table.value, whole.value);
            expectConsistent(items, capacity, whole);
        }
    }
}

// Values a fixed amount above the weights, weights up to 10^4: the quick search gives up and the
// table would pass the memory limit, but the states around the break choice prove the optimum;
// cut short, their bound still holds.
TEST(SolveKnapsack, TheCoreStatesProveStronglyCorrelatedInstancesTooBigForTheTable) {
    std::mt19937 draw(3);
    std::uniform_int_distribution<int> weight(1, 10000);
    Items items(500);
    std::int64_t total = 0;
    for (KnapsackItem& item : items) {
        item.weight = weight(draw);
        // The fixed 1,000 makes light items the richest by ratio: weight 1,000 gives a ratio of 2,
        // weight 10,000 only 1.1.
        item.value = item.weight + 1000;
        total += item.weight;
    }
    const auto capacity = static_cast<std::int32_t>(total / 2);
    const ReducedProblem problem(items, capacity);
    const RatioSortedChoices sorted(problem.choices());
    const std::int64_t room = problem.remainingCapacity();
    // This and the check on the quick search below assert what makes the instance worth testing.
    // Should a change make it small enough for the table, or provable by branch-and-bound with 1
    // << 18 (262,144) as its last argument, the test stops here.
    ASSERT_GT(CapacityTable::bytesNeeded(items.size(), room), static_cast<double>(manyBytes));
    const ChoiceSearch greedy = sorted.greedy(room);
    ASSERT_FALSE(BranchAndBound::solve(sorted, room, greedy, noDeadline, 1u << 18).proven);

    const ChoiceSearch exact = CoreStates::solve(sorted, room, greedy, noDeadline, manyBytes);
    ASSERT_TRUE(exact.proven);
    EXPECT_EQ(exact.value, exact.upperBound);
    // The full 64 MiB must give a proof, while 65,536 bytes and none at all must not. In each case
    // the exact optimum has to lie between the value found and the upper bound.
    for (std::uint64_t bytes : {manyBytes, std::uint64_t{1} << 16, std::uint64_t{0}}) {
        SCOPED_TRACE(bytes);
        const ChoiceSearch search = CoreStates::solve(sorted, room, greedy, noDeadline, bytes);
        EXPECT_EQ(bytes == manyBytes, search.proven);
        EXPECT_LE(search.value, exact.value);
        EXPECT_GE(search.upperBound, exact.value);
        const std::vector<bool> selection = problem.selectionFor(search.taken);
        // A search cut short must still return a real packing, so its weight is summed from the
        // items and held against the original capacity, not the remaining one.
        std::int64_t weightTaken = 0;
        for (std::size_t i = 0; i < items.size(); ++i)
            weightTaken += selection[i] ? items[i].weight : 0;
        EXPECT_LE(weightTaken, capacity);
        EXPECT_EQ(problem.settledValue() + search.value, selectionTotals(items, selection).value);
    }
}

TEST(SolveKnapsack, PacksWhatOnlyHelpsAndLeavesWhatOnlyHurts) {
    struct Case {
        Items items;
        std::int32_t capacity;
        // One digit per item in the order given, 1 for packed. Comparing selections and not values
        // also pins down ties, such as an item of value 0 and weight 0, which must stay out.
        std::string selection;
    };
    // In the first case the item worth 0 with weight -2 is packed, since it costs nothing and
    // frees room. In the fifth, the capacity of -5 forces in the item worth -2: packing nothing
    // weighs 0 and does not fit, and both together weigh 1.
    const Case cases[] = {
        {{{0, 0}, {5, 0}, {0, -2}, {3, -1}}, 0, "0111"},
        {{{-1, 0}, {0, 4}, {-3, 2}}, 10, "000"},
        {{{9, 11}, {4, 5}}, 10, "01"},
        {{{-2, -5}, {7, 6}}, 1, "11"},  // unpacking the first would not leave room for the second
        {{{-2, -5}, {7, 6}}, -5, "10"},
        {{}, 0, ""},
    };
    for (const Case& c : cases) {
        const KnapsackSolution s = solveKnapsack(c.items, c.capacity, byTable);
        std::string selection;
        for (bool packed : s.selection) selection += packed ? '1' : '0';
        EXPECT_EQ(c.selection, selection) << describe(c.items, c.capacity);
    }
}

TEST(SolveKnapsack, NoSelectionFitsWhenEvenTheLightestIsTooHeavy) {
    // Only the first item has a negative weight, so no selection weighs less than -5. A capacity
    // of -6 is the nearest miss, and -5, tried last, is met exactly by that item alone.
    const Items items = {{3, -5}, {2, 4}, {-1, 1}};
    for (std::int32_t capacity : {-6, -100, std::numeric_limits<std::int32_t>::min()})
        EXPECT_EQ(Status::infeasible, solveKnapsack(items, capacity, byTable).status) << capacity;
    EXPECT_EQ(Status::optimal, solveKnapsack(items, -5, byTable).status);
}

// Even weights worth their weight and an odd capacity: the LP bound stays one above every packing,
// so neither search can finish early, and the optimum is the capacity less one.
TEST(SolveKnapsack, PastTheTimeLimitTheOptimumLiesBetweenTheBestFoundAndTheBound) {
    std::mt19937 draw(7);
    std::uniform_int_distribution<int> half(1, 1000);
    Items items(60);
    // Weights are even numbers from 2 to 2,000 and every ratio is 1, so any packing has an even
    // value and the capacity of 20,001 can be filled to 20,000 at most.
    for (KnapsackItem& item : items) item.value = item.weight = 2 * half(draw);
    const std::int32_t capacity = 20001;
    // A limit of zero seconds with and without memory for the table: either way the solver has to
    // come back unproven, with a packing that fits and a bound that holds.
    for (const SolverLimits& limits :
         {SolverLimits{0.0, byTable.memoryBytes}, SolverLimits{0.0, 0}}) {
        SCOPED_TRACE(limits.memoryBytes == 0 ? "branch-and-bound alone"
                                             : "table allowed, refused at once");
        const KnapsackSolution cut = solveKnapsack(items, capacity, limits);
        ASSERT_EQ(Status::unproven, cut.status);
        expectConsistent(items, capacity, cut);
        // The two checks enclose the optimum of 20,000 from both sides without fixing how good the
        // early packing is, which is free to change with the solver.
        EXPECT_LE(cut.value, capacity - 1);
        EXPECT_GE(cut.upperBound, capacity - 1);
    }
    // The same instance with time to finish shows that 20,000 can be reached, which the checks
    // above take for granted.
    const KnapsackSolution exact = solveKnapsack(items, capacity, byTable);
    EXPECT_EQ(Status::optimal, exact.status);
    EXPECT_EQ(capacity - 1, exact.value);
}

}  // namespace
