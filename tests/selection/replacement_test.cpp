/*
 * Checks the steps that form the next generation: replacing parents by offspring, copying an elite
 * into another population, cutting a population to a size, and merging followed by reducing.
 * Populations are built from lists of fitness values and compared as such lists again. Where a
 * step selects by fitness the lists are sorted first, so those tests fix which members survive but
 * not their order. Failures are compared by their exact message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "selection/eoElitism.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoMergeReduce.h"
#include "selection/eoNoElitism.h"
#include "selection/eoTruncate.h"
#include "support/individuals.h"

namespace {

using Bits = eoBit<double>;

// Sorts a copy in ascending order and leaves the population as it is, so expected lists must be
// written ascending too.
std::vector<double> sortedFitnessesOf(const eoPop<Bits>& pop) {
    std::vector<double> result = fitnessesOf(pop);
    std::sort(result.begin(), result.end());
    return result;
}

// Returns the message of the std::logic_error, or of a type derived from it, that the action
// throws. Other exceptions pass through and fail the test. The fixed text for a normal return
// matches no expected message, so a missing throw shows up as a readable difference.
template <class F>
std::string logicErrorOf(F action) {
    try {
        action();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "no logic_error";
}

TEST(GenerationalReplacementTest, OffspringBecomeTheParentsInOrder) {
    eoGenerationalReplacement<Bits> replace;
    eoPop<Bits> parents = populationWithFitnesses({1, 2, 3});
    // Five offspring for three parents: the new size comes from the offspring, not from the
    // parents.
    eoPop<Bits> offspring = populationWithFitnesses({9, 8, 7, 6, 5});
    replace(parents, offspring);
    EXPECT_EQ(fitnessesOf(parents), (std::vector<double>{9, 8, 7, 6, 5}));

    eoPop<Bits> none;
    replace(parents, none);
    EXPECT_TRUE(parents.empty());
}

TEST(ElitismTest, ConstructorRejectsBadNumbers) {
    struct Case {
        double number;
        bool asShare;
        const char* message;
    };
    // NaN compares false with everything, so a plain test for number < 0 or number > 1 would let
    // it through; both modes must reject it. The texts are matched letter by letter, spelling
    // included.
    const std::vector<Case> cases{
        {-0.1, true, "eoElitism: rate shoud be in [0,1]"},
        {1.5, true, "eoElitism: rate shoud be in [0,1]"},
        {-1.0, false, "Negative number of offspring in eoElitism!"},
        {std::nan(""), true, "eoElitism: rate shoud be in [0,1]"},
        {std::nan(""), false, "Negative number of offspring in eoElitism!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logicErrorOf([&] { eoElitism<Bits>(c.number, c.asShare); }), c.message)
            << c.number << (c.asShare ? " as share" : " as count");
}

TEST(ElitismTest, FractionalCountWarnsAndTruncates) {
    const eoPop<Bits> source = populationWithFitnesses({4, 9, 1, 7, 3});
    // 2.5 is cut to 2, so both numbers add the two fittest, 7 and 9, to the 0 already there. Only
    // 2.5 prints the warning, and it does so during construction, which is all the capture covers.
    for (double number : {2.5, 2.0}) {
        testing::internal::CaptureStdout();
        eoElitism<Bits> merge(number, false);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed,
                  number == 2.0 ? "" : "Warning: Number of guys to merge in eoElitism was rounded");
        eoPop<Bits> destination = populationWithFitnesses({0});
        merge(source, destination);
        EXPECT_EQ(sortedFitnessesOf(destination), (std::vector<double>{0, 7, 9})) << number;
    }
}

TEST(ElitismTest, CountBeyondTheUnsignedRangeIsLargerThanAnyPopulation) {
    testing::internal::CaptureStdout();
    // 1e20 exceeds even 2^64, about 1.8e19, and C++ leaves the conversion of such a double to an
    // unsigned integer undefined. The count must still end up too large for the two members.
    eoElitism<Bits> merge(1e20, false);
    testing::internal::GetCapturedStdout();
    eoPop<Bits> destination;
    EXPECT_EQ(logicErrorOf([&] {
                  merge(populationWithFitnesses({1, 2}), destination);
              }),
              "Elite larger than population");
}

TEST(ElitismTest, ShareAppendsTheFittestAndLeavesTheSource) {
    // Half of five members is 2.5, which gives an elite of two.
    eoElitism<Bits> merge(0.5, true);
    const eoPop<Bits> source = populationWithFitnesses({4, 9, 1, 7, 3});
    eoPop<Bits> destination;
    merge(source, destination);
    EXPECT_EQ(sortedFitnessesOf(destination), (std::vector<double>{7, 9}));
    EXPECT_EQ(fitnessesOf(source), (std::vector<double>{4, 9, 1, 7, 3}));
}

TEST(ElitismTest, TheWholeSourceIsAnEliteOfItsOwn) {
    const eoPop<Bits> source = populationWithFitnesses({4, 9, 1, 7, 3});
    // The upper limit in both modes: a share of 1.0 and a count of 5 each take all five members,
    // and equality with the source size is not an error.
    for (const auto& [number, asShare] : {std::pair{1.0, true}, std::pair{5.0, false}}) {
        eoElitism<Bits> merge(number, asShare);
        eoPop<Bits> destination = populationWithFitnesses({0});
        merge(source, destination);
        EXPECT_EQ(sortedFitnessesOf(destination), (std::vector<double>{0, 1, 3, 4, 7, 9}))
            << number << (asShare ? " as share" : " as count");
    }
}

TEST(ElitismTest, EliteLargerThanSourceThrowsAndAppendsNothing) {
    // Construction accepts 6, because the source size is known only when merging.
    eoElitism<Bits> merge(6.0, false);
    const eoPop<Bits> source = populationWithFitnesses({4, 9, 1, 7, 3});
    eoPop<Bits> destination = populationWithFitnesses({0});
    EXPECT_EQ(logicErrorOf([&] { merge(source, destination); }), "Elite larger than population");
    // The size check has to come before the first copy, or the destination would be left half
    // filled.
    EXPECT_EQ(destination.size(), 1u);
}

TEST(ElitismTest, NoElitismNeverLooksAtFitness) {
    testing::internal::CaptureStdout();
    eoNoElitism<Bits> merge;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    eoPop<Bits> source = populationWithFitnesses({4, 9, 1});
    // With no valid fitness left in the source, ranking its members would have nothing to go by.
    source.invalidateAll();
    eoPop<Bits> destination = populationWithFitnesses({0});
    EXPECT_NO_THROW(merge(source, destination));
    EXPECT_EQ(fitnessesOf(destination), (std::vector<double>{0}));
}

TEST(TruncateTest, SameSizeLeavesEvenInvalidMembersUntouched) {
    eoTruncate<Bits> reduce;
    eoPop<Bits> pop = populationWithFitnesses({1, 5, 3});
    // The invalid member shows that a cut to the present size compares no fitness, and the checks
    // by index show that it keeps the order.
    pop[1].invalidate();
    reduce(pop, 3);
    ASSERT_EQ(pop.size(), 3u);
    EXPECT_EQ(pop[0].fitness(), 1.0);
    EXPECT_TRUE(pop[1].isInvalid());
    EXPECT_EQ(pop[2].fitness(), 3.0);
}

TEST(TruncateTest, SmallerSizeKeepsTheFittest) {
    eoTruncate<Bits> reduce;
    eoPop<Bits> pop = populationWithFitnesses({4, 9, 1, 7, 3, 8});
    reduce(pop, 3);
    EXPECT_EQ(sortedFitnessesOf(pop), (std::vector<double>{7, 8, 9}));
    // Zero is a legal size and empties the population.
    reduce(pop, 0);
    EXPECT_TRUE(pop.empty());
}

TEST(TruncateTest, LargerSizeThrowsAndChangesNothing) {
    eoTruncate<Bits> reduce;
    eoPop<Bits> pop = populationWithFitnesses({4, 9});
    EXPECT_EQ(logicErrorOf([&] { reduce(pop, 3); }),
              "eoTruncate: Cannot truncate to a larger size!\n");
    EXPECT_EQ(fitnessesOf(pop), (std::vector<double>{4, 9}));
}

TEST(MergeReduceTest, KeepsTheFittestOffspringAtTheParentsSize) {
    eoNoElitism<Bits> merge;
    eoTruncate<Bits> reduce;
    eoMergeReduce<Bits> replace(merge, reduce);
    // Every parent is fitter than any offspring, so a single parent kept by the merge would appear
    // in the result. The parents give only their number: six offspring are cut to four, dropping 1
    // and 3.
    eoPop<Bits> parents = populationWithFitnesses({100, 200, 300, 400});
    eoPop<Bits> offspring = populationWithFitnesses({4, 9, 1, 7, 3, 8});
    replace(parents, offspring);
    EXPECT_EQ(sortedFitnessesOf(parents), (std::vector<double>{4, 7, 8, 9}));
}

}  // namespace
