/*
 * Checks that filling a bit individual to a fixed length takes exactly one generator word per
 * gene, in gene order. Each test seeds two generators alike: one feeds the initialiser, the other
 * is read by hand to predict the genes. Comparing the next word of both at the end shows that
 * nothing more was drawn.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/eoBit.h"
#include "random/eoInitFixedLength.h"
#include "random/eoUniformGenerator.h"
#include "support/individuals.h"

namespace {

TEST(Initialiser, DrawsOneCoinPerGeneAfterCuttingToLength) {
    eoRng generator(11);
    eoRng replay(11);
    eoUniformGenerator<bool> bits(true, generator);
    eoInitFixedLength<eoBit<double>> init(5, bits);
    EXPECT_EQ("eoInit", init.typeName());

    // Starts too long, all ones and with a fitness, so cutting, redrawing and invalidation all
    // show.
    eoBit<double> individual(9, true);
    individual.setFitness(3.0);
    init(individual);
    ASSERT_EQ(5u, individual.size());
    EXPECT_TRUE(individual.isInvalid());
    // A fair coin is true for a word below 2^31, half the 32-bit range.
    for (std::size_t i = 0; i < individual.size(); ++i)
        EXPECT_EQ(replay.nextWord() < 0x80000000u, individual[i]) << i;
    // Both must now give the sixth word; drawing for the four cut genes would shift the generator.
    EXPECT_EQ(replay.nextWord(), generator.nextWord());
}

TEST(Initialiser, ZeroLengthDrawsNothing) {
    eoRng generator(2);
    eoRng replay(2);
    eoUniformGenerator<bool> bits(true, generator);
    eoInitFixedLength<eoBit<double>> init(0, bits);
    eoBit<double> individual(3);
    init(individual);
    EXPECT_TRUE(individual.empty());
    EXPECT_EQ(replay.nextWord(), generator.nextWord());
}

// The fair coin fills whole words; the genes must still be the coins of one draw each, in order,
// across word and refill boundaries. A generator with no fill of its own is asked per gene.
TEST(Initialiser, WordFillGivesTheCoinsOfOneDrawPerGene) {
    struct Biased : eoRndGenerator<bool> {
        bool operator()() override { return true; }
    };
    // 64 genes fill one 64-bit word and 65 spill into a second; 700 and 1300 pass one and two
    // refills of 624 words.
    for (unsigned length : {1u, 64u, 65u, 700u, 1300u}) {
        eoRng generator(12);
        eoRng replay(12);
        eoUniformGenerator<bool> bits(true, generator);
        eoInitFixedLength<eoBit<double>> init(length, bits);
        eoBit<double> individual(3, true);
        // The second round starts mid-cycle, since neither generator is reseeded.
        for (int round = 0; round < 2; ++round) {
            init(individual);
            ASSERT_EQ(length, individual.size());
            for (std::size_t i = 0; i < length; ++i)
                ASSERT_EQ(replay.nextWord() < 0x80000000u, individual[i]) << length << ' ' << i;
        }
        EXPECT_EQ(replay.nextWord(), generator.nextWord());

        Biased ones;
        eoInitFixedLength<eoBit<double>> initOnes(length, ones);
        initOnes(individual);
        EXPECT_EQ(std::string(length, '1'), genesOf(individual));
    }
}

}  // namespace
