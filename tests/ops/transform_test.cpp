/*
 * Checks how a transform applies a crossover and a mutation to a whole population. Stub operators
 * write their calls to a shared log and answer a fixed result, so order, arguments and fitness can
 * be checked without real changes to the genes. Word counts and a replayed stream show where the
 * transform's own coins fall between the operators' draws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/eoPop.h"
#include "ops/eoSGATransform.h"
#include "ops/opsTestSupport.h"

namespace {

// A population of n members with distinct genes and valid fitness.
eoPop<Bits> evaluatedPop(unsigned n) {
    eoPop<Bits> pop;
    for (unsigned i = 0; i < n; ++i) {
        Bits member(4);
        // Gene g is bit g of the member's number, lowest bit first, so member 5 becomes 1010. Four
        // genes keep up to 16 members distinct.
        for (unsigned g = 0; g < 4; ++g) member[g] = (i >> g) & 1u;
        member.setFitness(i);
        pop.push_back(member);
    }
    return pop;
}

class SGATransformTest : public ::testing::Test {
  protected:
    // Declared before the stubs because they keep a reference to it; members are destroyed in
    // reverse order, so it outlives them.
    CallLog log;
    StubQuadOp crossover{{"cross"}, log};
    StubMonOp mutation{{"mutate"}, log};
};

// With both probabilities 0 every pair and every member still costs its coin.
TEST_F(SGATransformTest, ZeroProbabilitiesDrawACoinPerPairAndPerMemberAndChangeNothing) {
    eoSGATransform<Bits> transform(crossover, 0.0, mutation, 0.0);
    for (unsigned n : {0u, 1u, 5u, 6u}) {
        SCOPED_TRACE(n);
        eoPop<Bits> pop = evaluatedPop(n);
        const eoPop<Bits> before = pop;
        // Five members make 2 pairs and cost 2 + 5 = 7 coins; the unpaired last one has only its
        // mutation coin.
        EXPECT_EQ(wordsDrawnBy([&] { transform(pop); }), static_cast<int>(n / 2 + n));
        ASSERT_EQ(pop.size(), n);
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_EQ(genesOf(pop[i]), genesOf(before[i]));
            EXPECT_EQ(pop[i].fitness(), before[i].fitness());
        }
    }
    EXPECT_TRUE(log.empty());
}

// Neighbouring pairs are all crossed before any member is mutated; an odd last member is
// only mutated.
TEST_F(SGATransformTest, CrossesNeighbouringPairsThenMutatesEveryMemberInOrder) {
    eoSGATransform<Bits> transform(crossover, 1.0, mutation, 1.0);
    eoPop<Bits> pop = evaluatedPop(5);
    transform(pop);
    // The addresses are those of the population's own members, so the operators must be handed the
    // members themselves and not copies.
    const CallLog expected = {
        {"cross", &pop[0], &pop[1]},  {"cross", &pop[2], &pop[3]},  {"mutate", &pop[0], nullptr},
        {"mutate", &pop[1], nullptr}, {"mutate", &pop[2], nullptr}, {"mutate", &pop[3], nullptr},
        {"mutate", &pop[4], nullptr},
    };
    EXPECT_EQ(log, expected);
}

TEST_F(SGATransformTest, InvalidatesOnlyWhatTheOperatorsReportAsChanged) {
    StubQuadOp unchangedCross({"cross", false}, log);
    StubMonOp changingMutation({"mutate", true}, log);
    eoSGATransform<Bits> crossOnly(unchangedCross, 1.0, mutation, 0.0);
    eoPop<Bits> pop = evaluatedPop(4);
    crossOnly(pop);
    for (const Bits& member : pop) EXPECT_FALSE(member.isInvalid());

    // The mutation probability is 0 here too, so the invalid fitness comes from the crossover's
    // answer alone. Both members of each pair must lose their fitness.
    eoSGATransform<Bits> crossAndMutate(crossover, 1.0, changingMutation, 0.0);
    crossAndMutate(pop);
    for (const Bits& member : pop) EXPECT_TRUE(member.isInvalid());
}

// Per pair: its coin, then the crossover's draws; then per member: its coin, then the
// mutation's draws.
TEST_F(SGATransformTest, InterleavesEachCoinWithTheDrawsOfTheOperatorItTriggers) {
    StubQuadOp drawingCross({"cross", true, true}, log);
    StubMonOp drawingMutation({"mutate", true, true}, log);
    eoSGATransform<Bits> transform(drawingCross, 1.0, drawingMutation, 1.0);
    eoPop<Bits> pop = evaluatedPop(4);
    rng.setSeed(99);
    transform(pop);

    eoRng replay(99);
    // Two pairs and four members each use a coin and an operator draw: 2 * 2 + 4 * 2 = 12 words.
    // Coins take the even places, so the crossover gets words 1 and 3 and the mutation 5, 7, 9 and
    // 11.
    std::vector<std::uint32_t> stream(12);
    for (std::uint32_t& word : stream) word = replay.nextWord();
    EXPECT_EQ(drawingCross.drawnWords, (std::vector<std::uint32_t>{stream[1], stream[3]}));
    EXPECT_EQ(drawingMutation.drawnWords,
              (std::vector<std::uint32_t>{stream[5], stream[7], stream[9], stream[11]}));
    EXPECT_EQ(rng.nextWord(), replay.nextWord());
}

}  // namespace
