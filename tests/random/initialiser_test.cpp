#include <gtest/gtest.h>

#include "core/eoBit.h"
#include "random/eoInitFixedLength.h"
#include "random/eoUniformGenerator.h"

namespace {

TEST(Initialiser, DrawsOneCoinPerGeneAfterCuttingToLength) {
    eoRng generator(11);
    eoRng replay(11);
    eoUniformGenerator<bool> bits(true, generator);
    eoInitFixedLength<eoBit<double>> init(5, bits);
    EXPECT_EQ("eoInit", init.typeName());

    eoBit<double> individual(9, true);
    individual.setFitness(3.0);
    init(individual);
    ASSERT_EQ(5u, individual.size());
    EXPECT_TRUE(individual.isInvalid());
    for (std::size_t i = 0; i < individual.size(); ++i)
        EXPECT_EQ(replay.nextWord() < 0x80000000u, individual[i]) << i;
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

}  // namespace
