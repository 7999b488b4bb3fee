#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bitWords.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "random/eoInitFixedLength.h"
#include "random/eoUniformGenerator.h"
#include "support/individuals.h"

namespace {

using Individual = eoBit<double>;
using Population = eoPop<Individual>;

TEST(Population, BuildsMembersThroughTheInitialiser) {
    eoRng generator(7);
    eoUniformGenerator<bool> bits(true, generator);
    eoInitFixedLength<Individual> init(8, bits);
    Population pop(3, init);
    ASSERT_EQ(3u, pop.size());
    std::istringstream lines(printed(pop));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ("3", line);
    while (std::getline(lines, line)) EXPECT_EQ(0u, line.rfind("INVALID  8 ", 0)) << line;
}

TEST(Population, OrderingsByFitness) {
    Population pop = populationWithFitnesses({5, 9, 9, 2}, 2);
    EXPECT_EQ(&pop[1], &pop.bestMember());
    EXPECT_EQ(9.0, pop.nthBestFitness(0));
    EXPECT_EQ(5.0, pop.nthBestFitness(2));
    EXPECT_EQ((std::vector<double>{5, 9, 9, 2}), fitnessesOf(pop));

    std::vector<const Individual*> sorted;
    pop.collectSorted(sorted);
    EXPECT_EQ(2.0, sorted.back()->fitness());
    EXPECT_EQ((std::vector<double>{5, 9, 9, 2}), fitnessesOf(pop));

    EXPECT_EQ(5.0, pop.placeNthBest(2)->fitness());
    pop.sortBestFirst();
    EXPECT_EQ((std::vector<double>{9, 9, 5, 2}), fitnessesOf(pop));
}

TEST(Population, OrderingsRejectEmptyPopulationsAndBadIndices) {
    Population empty;
    EXPECT_THROW(empty.bestMember(), std::out_of_range);
    EXPECT_THROW(empty.nthBestFitness(0), std::out_of_range);
    Population pop = populationWithFitnesses({1, 2}, 2);
    EXPECT_THROW(pop.nthBestFitness(2), std::out_of_range);
    EXPECT_THROW(pop.placeNthBest(-1), std::out_of_range);
    pop[0].invalidate();
    EXPECT_THROW(pop.sortBestFirst(), std::runtime_error);
}

TEST(Population, TextForms) {
    EXPECT_EQ("0\n", printed(Population()));
    Population pop = populationWithFitnesses({0, 190, 150}, 2);
    pop.sortBestFirst();
    EXPECT_EQ("3\n190  2 00\n150  2 00\n0  2 00\n", printed(pop));

    std::ostringstream sorted;
    Population unsorted = populationWithFitnesses({1, 3, 2}, 2);
    unsorted.writeSorted(sorted);
    EXPECT_EQ("3\n3  2 00\n2  2 00\n1  2 00\n", sorted.str());
    EXPECT_EQ((std::vector<double>{1, 3, 2}), fitnessesOf(unsorted));
}

TEST(Population, ReadsItsTextFormWhateverItsSize) {
    Population pop = populationWithFitnesses({1, 2, 3, 4}, 2);
    std::istringstream is("2\n190  8 10110010\nINVALID  3 011\n");
    pop.readText(is);
    ASSERT_EQ(2u, pop.size());
    EXPECT_EQ("2\n190  8 10110010\nINVALID  3 011\n", printed(pop));
}

TEST(Population, TruncatedTextFailsWithoutAllocatingTheAnnouncedCount) {
    Population pop = populationWithFitnesses({1}, 2);
    std::istringstream is("4000000000\n1  2 01\n");
    pop.readText(is);
    EXPECT_TRUE(is.fail());
    EXPECT_EQ((std::vector<double>{1}), fitnessesOf(pop));
}

TEST(Population, SwapMembersExchangesArrays) {
    Population a = populationWithFitnesses({1, 2}, 2);
    Population b = populationWithFitnesses({3}, 2);
    a.swapMembers(b);
    EXPECT_EQ((std::vector<double>{3}), fitnessesOf(a));
    EXPECT_EQ((std::vector<double>{1, 2}), fitnessesOf(b));
    a.invalidateAll();
    EXPECT_TRUE(a[0].isInvalid());
}

// Members set aside keep their storage for the next resize, which the generational loop relies
// on; what the population shows is only ever its size: empty after clearing, then `count` members.
// Only the last clearing's members are kept: those an earlier one left unclaimed are released.
TEST(Population, SetAsideMembersComeBackAsNewcomers) {
    if (!bitWords::wordsInPlace) GTEST_SKIP() << "gene storage is not addressable here";
    Population pop = populationWithFitnesses({1, 2, 3}, 70);
    const void* storage =
        bitWords::wordAddress(pop[2], 0);  // the last member is the first to come back
    pop.clearKeepingStorage();
    EXPECT_TRUE(pop.empty());
    pop.resizeKeepingStorage(1);
    ASSERT_EQ(1u, pop.size());
    EXPECT_EQ(storage, bitWords::wordAddress(pop[0], 0));
    pop.clearKeepingStorage();  // one aside now, the two left unclaimed released
    pop.resizeKeepingStorage(5);
    ASSERT_EQ(5u, pop.size());
    EXPECT_EQ(70u, pop[0].size());
    EXPECT_EQ(storage, bitWords::wordAddress(pop[0], 0));
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_TRUE(pop[i].empty()) << i;
        EXPECT_TRUE(pop[i].isInvalid()) << i;
    }
    EXPECT_THROW(pop.resizeKeepingStorage(pop.max_size() + 1), std::length_error);
}

// The generational loop's case: every member set aside comes back, each with its own storage.
TEST(Population, TakingBackAllSetAsideMembersReusesEveryStorage) {
    if (!bitWords::wordsInPlace) GTEST_SKIP() << "gene storage is not addressable here";
    Population pop = populationWithFitnesses({1, 2, 3}, 70);
    std::set<const void*> storage;
    for (const auto& member : pop) storage.insert(bitWords::wordAddress(member, 0));
    pop.clearKeepingStorage();
    pop.resizeKeepingStorage(3);
    ASSERT_EQ(3u, pop.size());
    std::set<const void*> reused;
    for (const auto& member : pop) {
        EXPECT_EQ(70u, member.size());
        reused.insert(bitWords::wordAddress(member, 0));
    }
    EXPECT_EQ(storage, reused);
    pop.clearKeepingStorage();
    pop.resizeKeepingStorage(4);  // one more than set aside: a default member joins them
    ASSERT_EQ(4u, pop.size());
    EXPECT_EQ(1, std::count_if(pop.begin(), pop.end(), [](const auto& m) { return m.empty(); }));
}

// A selector that appends its picks never takes set-aside members back: however many generations
// run, at most one generation's members stay aside. The members a large resize hands back with
// genes are those kept.
TEST(Population, SetAsideMembersNeverExceedOneGeneration) {
    Population pop = populationWithFitnesses({1, 2, 3}, 70);
    for (int generation = 0; generation < 50; ++generation) {
        pop.clearKeepingStorage();
        for (int pick = 0; pick < 3; ++pick) pop.emplace_back(70);
    }
    pop.clearKeepingStorage();
    pop.resizeKeepingStorage(200);
    EXPECT_EQ(3, std::count_if(pop.begin(), pop.end(), [](const auto& m) { return !m.empty(); }));
}

}  // namespace
