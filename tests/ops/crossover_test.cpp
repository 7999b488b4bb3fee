#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ops/eo1PtBitXover.h"
#include "ops/eoNPtsBitXover.h"
#include "ops/eoUBitXover.h"
#include "ops/opsTestSupport.h"

namespace {

// One crossover worked out by hand: the parents, the forced site, both children, and whether the
// operator must report a change. Gene 0 is the leftmost character, and the genes before the site
// are exchanged.
struct OnePointCase {
    std::string a, b;
    unsigned site;
    std::string wantA, wantB;
    bool changed;
};

TEST(OnePointCrossover, ExchangesTheLeadingGenesUpToTheSite) {
    const std::vector<OnePointCase> cases = {
        {"1111", "0000", 2, "0011", "1100", true},
        {"1111", "0000", 0, "1111", "0000", false},
        {"1111", "0000", 3, "0001", "1110", true},
        {"0110", "0101", 2, "0110", "0101", false},   // equal leading part
        {"111111", "000", 2, "001111", "110", true},  // only the common part counts
    };
    for (const OnePointCase& c : cases) {
        SCOPED_TRACE(c.a + " x " + c.b + " at " + std::to_string(c.site));
        // The operator draws its site below the shorter length, so the seed search has to use the
        // same bound. For 111111 and 000 the bound is 3; site 2 exchanges genes 0 and 1 and gives
        // 001111 and 110.
        const auto common = static_cast<std::uint32_t>(std::min(c.a.size(), c.b.size()));
        Bits a = bitsFrom(c.a), b = bitsFrom(c.b);
        eo1PtBitXover<Bits> xover;
        bool changed = false;
        // The search finds a seed whose first index below the common length is the wanted site.
        // The same seed then goes to the global generator, so the operator's first draw is that
        // site. The call runs here, before the checks that read the flag and the children.
        const int drawn =
            wordsDrawnBy([&] { changed = xover(a, b); },
                         seedWhere([&](eoRng& r) { return r.indexBelow(common) == c.site; }));
        EXPECT_EQ(drawn, 1);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(genesOf(a), c.wantA);
        EXPECT_EQ(genesOf(b), c.wantB);
    }
}

// Against a gene-by-gene replay of the site: short and long strings, word boundaries, unequal
// lengths and identical leading parts.
TEST(OnePointCrossover, ExchangesAsAGeneByGeneReplayOfTheSite) {
    struct Case {
        std::size_t sizeA, sizeB;
        bool sameStart;  // b begins as a copy of a, so that short sites change nothing
    };
    const std::vector<Case> cases = {{1, 1, false},     {63, 70, false},   {64, 64, false},
                                     {65, 65, false},   {100, 100, false}, {100, 100, true},
                                     {256, 300, false}, {257, 257, false}, {257, 257, true},
                                     {1000, 999, false}};
    eo1PtBitXover<Bits> xover;
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::to_string(c.sizeA) + "/" + std::to_string(c.sizeB) +
                         (c.sameStart ? " same start" : "") + ", seed " + std::to_string(seed));
            // Parents come from a generator of their own, with seeds 2001 to 2040, so making them
            // uses none of the words from which the site is drawn.
            eoRng genes(seed + 2000);
            Bits a(c.sizeA), b(c.sizeB);
            for (std::size_t i = 0; i < a.size(); ++i) a[i] = genes.chance(0.5);
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = genes.chance(0.5);
            const std::size_t common = std::min(c.sizeA, c.sizeB);
            // Copying the first half makes every site up to common / 2 a crossover without effect.
            // With 100 genes, genes 0 to 49 agree, so sites 0 to 50 must report no change.
            if (c.sameStart)
                for (std::size_t i = 0; i < common / 2; ++i) b[i] = a[i];
            Bits wantA = a, wantB = b;
            eoRng replay(seed);
            // The site lies in 0 to common - 1, so the last common gene is never exchanged. With
            // one common gene the site can only be 0 and nothing changes.
            const std::size_t site = replay.indexBelow(static_cast<std::uint32_t>(common));
            bool wantChanged = false;
            for (std::size_t i = 0; i < site; ++i) {
                // Flipping both genes is an exchange only when they differ, so equal genes are
                // skipped. The change flag therefore says that some gene really got a new value,
                // not merely that the site was above 0.
                if (wantA[i] == wantB[i]) continue;
                wantA[i] = !wantA[i];
                wantB[i] = !wantB[i];
                wantChanged = true;
            }
            // Seeding comes after the parents are built and directly before the call, so the
            // operator starts at the same word as the replay did.
            rng.setSeed(seed);
            EXPECT_EQ(xover(a, b), wantChanged);
            EXPECT_EQ(genesOf(a), genesOf(wantA));
            EXPECT_EQ(genesOf(b), genesOf(wantB));
            // Equal next words mean that both streams stand at the same place: the operator drew
            // the site and nothing more.
            EXPECT_EQ(rng.nextWord(), replay.nextWord());
        }
    }
}

// Fifty seeds vary the site. Even a site above 0 exchanges only equal genes here, so the report
// must come from comparing genes and not from the site.
TEST(OnePointCrossover, IdenticalParentsNeverChange) {
    eo1PtBitXover<Bits> xover;
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        rng.setSeed(seed);
        Bits a = bitsFrom("10110"), b = bitsFrom("10110");
        EXPECT_FALSE(xover(a, b));
        EXPECT_EQ(genesOf(a), "10110");
        EXPECT_EQ(genesOf(b), "10110");
    }
}

TEST(UniformCrossover, RejectsAPreferenceOutsideTheOpenUnitInterval) {
    // Both ends of the interval are refused as well as the values beyond them.
    for (float preference : {0.0f, 1.0f, -0.5f, 1.5f}) {
        SCOPED_TRACE(preference);
        try {
            eoUBitXover<Bits> xover(preference);
            // Reached only if the constructor accepts the value. An exception of another type is
            // not caught here, and the test framework reports it as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "UxOver --> invalid preference");
        }
    }
    EXPECT_NO_THROW(eoUBitXover<Bits>(0.5f));
}

TEST(UniformCrossover, RejectsParentsOfDifferentLengthsBeforeChangingAnything) {
    eoUBitXover<Bits> xover(0.5f);
    Bits a = bitsFrom("1111"), b = bitsFrom("000");
    int drawn = 0;
    try {
        drawn = wordsDrawnBy([&] { xover(a, b); });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "UxOver --> chromosomes sizes don't match");
    }
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(genesOf(a), "1111");
    EXPECT_EQ(genesOf(b), "000");
}

TEST(UniformCrossover, IdenticalParentsDrawNothingAndReportNoChange) {
    eoUBitXover<Bits> xover(0.5f);
    Bits a = bitsFrom("101101"), b = bitsFrom("101101");
    // Starts as true so that the false expected below has to come from the operator.
    bool changed = true;
    EXPECT_EQ(wordsDrawnBy([&] { changed = xover(a, b); }), 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(genesOf(a), "101101");
}

// Parents differing in k places draw k coins, in gene order, each deciding its own exchange.
TEST(UniformCrossover, DrawsOneCoinPerDifferingGeneInOrder) {
    const std::string parentA = "11001010", parentB = "10111001";  // differ at 1, 2, 3, 6, 7
    const std::vector<std::size_t> differing = {1, 2, 3, 6, 7};
    eoUBitXover<Bits> xover(0.5f);
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Bits a = bitsFrom(parentA), b = bitsFrom(parentB);
        bool changed = false;
        // Five genes differ, so five words are drawn whatever the coins say; a coin that leaves
        // its gene alone still costs its word.
        EXPECT_EQ(wordsDrawnBy([&] { changed = xover(a, b); }, seed), 5);

        std::string wantA = parentA, wantB = parentB;
        bool wantChanged = false;
        eoRng replay(seed);
        for (std::size_t i : differing) {
            // The coin is drawn before the decision to skip, which keeps the later coins lined up
            // with their genes. If all five fail, no exchange happens and the expected report is
            // false although the parents differ.
            if (!replay.chance(0.5)) continue;
            std::swap(wantA[i], wantB[i]);
            wantChanged = true;
        }
        EXPECT_EQ(genesOf(a), wantA);
        EXPECT_EQ(genesOf(b), wantB);
        EXPECT_EQ(changed, wantChanged);
    }
}

// Long parents: one coin per differing gene, in gene order, across word boundaries, words where
// every gene differs and none does, and runs of coins that cross the generator's refills.
TEST(UniformCrossover, LongParentsExchangeAsAGeneByGeneReplay) {
    struct Case {
        std::size_t size;
        float preference;
        const char* relation;  // how b is made from a: random, complement, equal
    };
    // Sizes 63, 64 and 65 lie around a word boundary. Complement makes every gene cost a coin,
    // equal makes none do, and the preferences 0.01 and 0.9 give rare and frequent exchanges.
    const std::vector<Case> cases = {{63, 0.5f, "random"},   {64, 0.5f, "complement"},
                                     {65, 0.3f, "random"},   {130, 0.5f, "equal"},
                                     {1000, 0.5f, "random"}, {1000, 0.9f, "complement"},
                                     {200, 0.01f, "random"}};
    for (const Case& c : cases) {
        eoUBitXover<Bits> xover(c.preference);
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::to_string(c.size) + " " + c.relation + " at " +
                         std::to_string(c.preference) + ", seed " + std::to_string(seed));
            eoRng genes(seed + 500);
            Bits a(c.size), b(c.size);
            for (std::size_t i = 0; i < c.size; ++i) a[i] = genes.chance(0.5);
            const std::string relation = c.relation;
            // For the two fixed relations the comparison yields true or false, and unequal to a[i]
            // then means the opposite gene or the same one: complement gives true != a[i], the
            // negation, and equal gives false != a[i], a copy. Only random draws further words
            // from the gene generator.
            for (std::size_t i = 0; i < c.size; ++i)
                b[i] =
                    relation == "random" ? genes.chance(0.5) : (relation == "complement") != a[i];
            // Draws before the crossover put its coins at another place in the buffer each time.
            rng.setSeed(seed);
            eoRng replay(seed);
            // Both streams skip the same number of words, from 61 for seed 1 to 610 for seed 10,
            // so they stay aligned.
            for (std::uint32_t k = 0; k < seed * 61; ++k) {
                rng.nextWord();
                replay.nextWord();
            }
            Bits wantA = a, wantB = b;
            bool wantChanged = false;
            for (std::size_t i = 0; i < c.size; ++i) {
                // The order of the two conditions matters: equal genes must end the test before a
                // coin is drawn, or the replay would run ahead of the operator. The preference is
                // widened from float because 0.3f is not the same number as the double 0.3.
                if (wantA[i] == wantB[i] || !replay.chance(static_cast<double>(c.preference)))
                    continue;
                wantA[i] = !wantA[i];
                wantB[i] = !wantB[i];
                wantChanged = true;
            }
            EXPECT_EQ(xover(a, b), wantChanged);
            EXPECT_EQ(genesOf(a), genesOf(wantA));
            EXPECT_EQ(genesOf(b), genesOf(wantB));
            EXPECT_EQ(rng.nextWord(), replay.nextWord());
        }
    }
}

TEST(NPointCrossover, RejectsZeroPoints) {
    try {
        eoNPtsBitXover<Bits> xover(0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "NxOver --> invalid number of points");
    }
}

TEST(NPointCrossover, OnePointExchangesFromThatPointOnward) {
    eoNPtsBitXover<Bits> xover(1);
    Bits a = bitsFrom("11111"), b = bitsFrom("00000");
    bool changed = false;
    // A point is an index below the size plus one, so it lies in 1 to 5. Point 3 exchanges genes 3
    // and 4, which turns 11111 into 11100.
    const std::uint32_t seed = seedWhere([](eoRng& r) { return r.indexBelow(5) + 1 == 3; });
    EXPECT_EQ(wordsDrawnBy([&] { changed = xover(a, b); }, seed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(genesOf(a), "11100");
    EXPECT_EQ(genesOf(b), "00011");
}

// Sizes that fill whole words give the point at the size a word of its own in the point table,
// so a table one bit short is written past its end (which the sanitizer build reports).
TEST(NPointCrossover, APointPastTheLastGeneChangesNothingButStillReportsAChange) {
    // Points run from 1 to the size, so the flags needed are 0 to size: 65 of them for 64 genes.
    // The seed search forces the last one, at which no gene begins, and the operator must still
    // answer true.
    for (std::uint32_t size : {5u, 64u, 128u}) {
        SCOPED_TRACE(size);
        eoNPtsBitXover<Bits> xover(1);
        const std::string ones(size, '1');
        Bits a = bitsFrom(ones), b = bitsFrom(std::string(size, '0'));
        const std::uint32_t seed =
            seedWhere([&](eoRng& r) { return r.indexBelow(size) + 1 == size; });
        rng.setSeed(seed);
        EXPECT_TRUE(xover(a, b));
        EXPECT_EQ(genesOf(a), ones);
    }
}

// One gene leaves room for 1 - 1 = 0 points whatever number is asked, so no word is drawn, yet the
// report is true.
TEST(NPointCrossover, SingleGeneDrawsNothingAndChangesNothing) {
    eoNPtsBitXover<Bits> xover(3);
    Bits a = bitsFrom("1"), b = bitsFrom("0");
    bool changed = false;
    EXPECT_EQ(wordsDrawnBy([&] { changed = xover(a, b); }), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(genesOf(a), "1");
    EXPECT_EQ(genesOf(b), "0");
}

// With more points asked than size - 1, exactly one of the positions 1..5 stays unset; each
// choice gives its own exchange pattern (shown as the genes b received from a).
TEST(NPointCrossover, PlacesExactlySizeMinusOnePointsWhenMoreAreAsked) {
    const std::set<std::string> patterns = {
        "00101",  // position 1 free: points 2, 3, 4, 5
        "01101",  // 2 free
        "01001",  // 3 free
        "01011",  // 4 free
        "01010",  // 5 free: points 1, 2, 3, 4
    };
    // Five genes limit the ten points asked to four. With points 1, 2, 3 and 5 the exchange starts
    // at gene 1, stops at 2 and starts again at 3 to the end, which gives 01011. Flags surviving
    // from an earlier call would spoil these patterns.
    eoNPtsBitXover<Bits> xover(10);  // one object throughout: its flag table is reused
    std::set<std::string> seen;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        rng.setSeed(seed);
        Bits a = bitsFrom("11111"), b = bitsFrom("00000");
        xover(a, b);
        EXPECT_EQ(patterns.count(genesOf(b)), 1u) << genesOf(b);
        // The parents are complements, and an exchange at a position keeps them so. This checks
        // that a received exactly the genes that b gave up.
        Bits complement = b;
        complement.flip();
        EXPECT_EQ(genesOf(a), genesOf(complement));
        seen.insert(genesOf(b));
    }
    EXPECT_EQ(seen, patterns);
}

// The exchanged genes against the points replayed from the same draws and toggled gene by gene,
// across word boundaries, unequal lengths (only the common part counts) and point counts from one
// to more than the genes.
TEST(NPointCrossover, ExchangesBetweenAlternatePointsAsAGeneByGeneReplay) {
    struct Case {
        std::size_t sizeA, sizeB;
        std::uint32_t points;
    };
    // Strings of eight words and more pass over the words outside the points' span: points in
    // the first or last word, a point at the end of a whole last word, an odd count.
    const std::vector<Case> cases = {
        {2, 2, 1},       {63, 63, 2},   {64, 64, 2},    {65, 65, 3},     {100, 100, 2},
        {100, 70, 5},    {64, 130, 7},  {128, 128, 64}, {129, 129, 1},   {300, 300, 9},
        {200, 199, 500}, {512, 512, 2}, {640, 700, 3},  {1000, 1000, 2}, {577, 577, 1}};
    for (const Case& c : cases) {
        eoNPtsBitXover<Bits> xover(c.points);  // reused across sizes within a case
        for (std::uint32_t seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(std::to_string(c.sizeA) + "/" + std::to_string(c.sizeB) + ", " +
                         std::to_string(c.points) + " points, seed " + std::to_string(seed));
            eoRng genes(seed + 1000);
            Bits a(c.sizeA), b(c.sizeB);
            for (std::size_t i = 0; i < a.size(); ++i) a[i] = genes.chance(0.5);
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = genes.chance(0.5);
            Bits wantA = a, wantB = b;

            const std::size_t common = std::min(c.sizeA, c.sizeB);
            eoRng replay(seed);
            std::set<std::size_t> placed;
            const std::size_t wanted = std::min<std::size_t>(common - 1, c.points);
            while (placed.size() < wanted)
                placed.insert(replay.indexBelow(static_cast<std::uint32_t>(common)) + 1);
            bool exchanging = false;
            for (std::size_t i = 0; i < common; ++i) {
                exchanging ^= placed.count(i) != 0;
                if (!exchanging) continue;
                const bool gene = wantA[i];
                wantA[i] = wantB[i];
                wantB[i] = gene;
            }

            rng.setSeed(seed);
            EXPECT_TRUE(xover(a, b));
            EXPECT_EQ(genesOf(a), genesOf(wantA));
            EXPECT_EQ(genesOf(b), genesOf(wantB));
            EXPECT_EQ(rng.nextWord(), replay.nextWord());
        }
    }
}

}  // namespace
