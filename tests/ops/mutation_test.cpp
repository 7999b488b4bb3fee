/*
 * Checks two mutations of bit strings, one that tosses a coin for each gene and one that flips a
 * fixed number of drawn positions. Each test seeds the global generator, runs the operator on a
 * small individual and compares genes, reported change and, mostly, the number of words drawn.
 * Expected positions and coins are found by drawing again from a fresh generator with the same
 * seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ops/eoBitMutation.h"
#include "ops/eoDetBitFlip.h"
#include "ops/opsTestSupport.h"

namespace {

struct BitMutationCase {
    double rate;
    std::string before, after;
    bool changed;
};

// One coin per gene whatever its outcome.
TEST(BitMutation, DrawsOneCoinPerGene) {
    const std::vector<BitMutationCase> cases = {
        {0.0, "10110010", "10110010", false},
        {1.0, "10110010", "01001101", true},
        {1.0, "", "", false},
    };
    for (const BitMutationCase& c : cases) {
        SCOPED_TRACE(c.before + " at rate " + std::to_string(c.rate));
        eoBitMutation<Bits> mutation(c.rate, false);
        Bits x = bitsFrom(c.before);
        // Starts as the opposite of the expected answer, so a call that left it alone would fail.
        bool changed = !c.changed;
        EXPECT_EQ(wordsDrawnBy([&] { changed = mutation(x); }), static_cast<int>(c.before.size()));
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(genesOf(x), c.after);
    }
}

// The coin of a gene comes up when its word w has w / 2^32 < rate, so the word equal to
// ceil(rate * 2^32) is the first that leaves the gene alone.
TEST(BitMutation, FlipsExactlyWhenTheWordLiesBelowTheRate) {
    constexpr double wordRange = 4294967296.0;
    // This is the word the operator will draw, since the global generator gets the same seed
    // before each case.
    const double word = eoRng(2024).nextWord();
    struct Case {
        double rate;
        bool flips;
    };
    // With w the drawn word, the rate w / 2^32 is not above the coin's value and leaves the gene
    // alone, while the next double above it already flips. One word more or less moves the limit
    // clearly to either side.
    const Case cases[] = {
        {word / wordRange, false},
        {std::nextafter(word / wordRange, 1.0), true},
        {(word + 1) / wordRange, true},
        {(word - 1) / wordRange, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate * wordRange - word);
        eoBitMutation<Bits> mutation(c.rate, false);
        Bits x = bitsFrom("0");
        rng.setSeed(2024);
        EXPECT_EQ(mutation(x), c.flips);
        EXPECT_EQ(eoRng(2024).chance(c.rate), c.flips);
    }
}

// Rate 1.0 spread over 10 genes must behave exactly as rate 0.1 on the same stream.
TEST(BitMutation, DividingByLengthScalesTheRatePerGene) {
    eoBitMutation<Bits> perLength(1.0, true), fixed(0.1, false);
    long flips = 0;
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(seed);
        Bits scaled(10), plain(10);
        rng.setSeed(seed);
        const bool scaledChanged = perLength(scaled);
        // Seeding again gives the second operator the same ten words, so any difference could only
        // come from the rate.
        rng.setSeed(seed);
        EXPECT_EQ(scaledChanged, fixed(plain));
        EXPECT_EQ(genesOf(scaled), genesOf(plain));
        flips += std::count(scaled.begin(), scaled.end(), true);
    }
    EXPECT_GT(flips, 0);
    // Rate 1.0 applied to each gene would flip all 500 genes.
    EXPECT_LT(flips, 150);  // about 50 expected; far below what rate 1.0 would flip
}

TEST(DetBitFlip, FlipsExactlyOneGenePerCount) {
    eoDetBitFlip<Bits> flip(1);
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Bits x = bitsFrom("0000000");
        bool changed = false;
        EXPECT_EQ(wordsDrawnBy([&] { changed = flip(x); }, seed), 1);
        EXPECT_TRUE(changed);
        EXPECT_EQ(std::count(x.begin(), x.end(), true), 1);
        // A fresh generator repeats the only draw, an index below the 7 genes, and so names the
        // gene that must be set.
        EXPECT_TRUE(x[eoRng(seed).indexBelow(7)]);
    }
}

TEST(DetBitFlip, TheSamePositionDrawnTwiceLeavesTheGeneAsItWasAndStillReportsAChange) {
    eoDetBitFlip<Bits> flip(2);
    Bits x = bitsFrom("0110");
    // Two equal indices flip one gene twice, which restores it. The order in which the two draws
    // are evaluated does not matter, because equality is symmetric.
    const std::uint32_t seed =
        seedWhere([](eoRng& r) { return r.indexBelow(4) == r.indexBelow(4); });
    bool changed = false;
    EXPECT_EQ(wordsDrawnBy([&] { changed = flip(x); }, seed), 2);
    EXPECT_TRUE(changed);
    EXPECT_EQ(genesOf(x), "0110");
}

// Neither a zero count nor an individual without genes has anything to draw.
TEST(DetBitFlip, NothingToFlipDrawsNothingAndStillReportsAChange) {
    struct Case {
        unsigned count;
        std::string genes;
    };
    for (const Case& c : std::vector<Case>{{0, "0110"}, {3, ""}}) {
        SCOPED_TRACE(c.count);
        eoDetBitFlip<Bits> flip(c.count);
        Bits x = bitsFrom(c.genes);
        bool changed = false;
        EXPECT_EQ(wordsDrawnBy([&] { changed = flip(x); }), 0);
        EXPECT_TRUE(changed);
        EXPECT_EQ(genesOf(x), c.genes);
    }
}

}  // namespace
