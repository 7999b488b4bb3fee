#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/eoPerm.h"
#include "core/eoPop.h"

namespace {

using Perm = eoPerm<double>;

std::vector<unsigned> itemsOf(const Perm& p) { return {p.begin(), p.end()}; }

TEST(Permutation, StartsAsTheIdentityAndWritesFitnessCountAndItems) {
    Perm p(4);
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3}), itemsOf(p));
    EXPECT_EQ("eoPerm", p.typeName());
    p = Perm(3);
    std::swap(p[0], p[2]);
    std::ostringstream invalid;
    p.writeText(invalid);
    EXPECT_EQ("INVALID  3 2 1 0", invalid.str());
    p.setFitness(12.5);
    std::ostringstream valid;
    p.writeText(valid);
    EXPECT_EQ("12.5  3 2 1 0", valid.str());
    EXPECT_EQ("0  0", [] {
        Perm empty;
        empty.setFitness(0);
        std::ostringstream os;
        empty.writeText(os);
        return os.str();
    }());
}

TEST(Permutation, TextRoundTripsAlone_AndInAPopulation) {
    Perm p(5);
    std::swap(p[0], p[4]);
    std::swap(p[1], p[3]);
    p.setFitness(-7);
    std::stringstream text;
    p.writeText(text);
    Perm back;
    back.readText(text);
    EXPECT_FALSE(text.fail());
    EXPECT_EQ(itemsOf(p), itemsOf(back));
    EXPECT_EQ(-7, back.fitness());

    eoPop<Perm> pop;
    pop.push_back(p);
    pop.push_back(Perm(2));
    pop.back().setFitness(1);
    std::stringstream popText;
    pop.writeText(popText);
    eoPop<Perm> popBack;
    popBack.readText(popText);
    ASSERT_EQ(2u, popBack.size());
    EXPECT_EQ(itemsOf(p), itemsOf(popBack[0]));
    EXPECT_EQ((std::vector<unsigned>{0, 1}), itemsOf(popBack[1]));
}

// What is not an ordering of 0..n-1 fails the stream and leaves the genes as they were; a huge
// announced count reads only what is there.
TEST(Permutation, ReaderRefusesWhatIsNoOrdering) {
    const char* refused[] = {
        "1  3 0 1 1",                     // an item twice
        "1  3 0 1 3",                     // an item past the count
        "1  3 0 1",                       // cut short
        "1  2 0 x",                       // not a number
        "1  3 0 -1 2",                    // negative
        "1  18446744073709551615 0 1 2",  // a count no input holds
        "1  4294967296 0",
    };
    for (const char* text : refused) {
        Perm p(2);
        std::swap(p[0], p[1]);
        std::istringstream in(text);
        p.readText(in);
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ((std::vector<unsigned>{1, 0}), itemsOf(p)) << text;
    }
}

}  // namespace
