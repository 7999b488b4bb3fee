#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "random/eoRng.h"

namespace {

std::vector<std::uint32_t> stateWords(const eoRng& generator) {
    std::stringstream text;
    generator.writeText(text);
    std::vector<std::uint32_t> words(eoRng::N);
    for (auto& word : words) text >> word;
    return words;
}

std::vector<std::uint32_t> draws(eoRng& generator, int count) {
    std::vector<std::uint32_t> result;
    for (int i = 0; i < count; ++i) result.push_back(generator.nextWord());
    return result;
}

// A generator whose next word is the given one: the state is loaded so that the cycle refills at
// once.
std::string stateText(const std::vector<std::uint32_t>& words, int cursor, int remaining) {
    std::ostringstream os;
    for (std::uint32_t word : words) os << word << ' ';
    os << cursor << ' ' << remaining << " 0 0";
    return os.str();
}

TEST(Rng, SeedOneGivesTheKnownStateAndWords) {
    eoRng generator(99);
    generator.setSeed(1);
    const auto words = stateWords(generator);
    EXPECT_EQ(3u, words[0]);
    EXPECT_EQ(207207u, words[1]);
    EXPECT_EQ(1426678395u, words[2]);
    EXPECT_EQ((std::vector<std::uint32_t>{2618579386u, 2532467499u, 4022061002u}),
              draws(generator, 3));
}

TEST(Rng, ConstructorSeedsLikeSetSeed) {
    eoRng constructed(1);
    eoRng reseeded(5);
    reseeded.nextWord();
    reseeded.setSeed(1);
    EXPECT_EQ(draws(constructed, 700), draws(reseeded, 700));
}

TEST(Rng, TopBitOfTheSeedIsLost) {
    eoRng low(12345);
    eoRng high(12345u + 0x80000000u);
    EXPECT_EQ(draws(low, 10), draws(high, 10));
}

TEST(Rng, MatchesTheStandardMersenneTwisterAcrossRefills) {
    std::mt19937 reference(20240601u);
    std::stringstream referenceState;
    referenceState << reference;
    std::vector<std::uint32_t> words(eoRng::N);
    for (auto& word : words) referenceState >> word;

    eoRng generator(0);
    std::istringstream loaded(stateText(words, eoRng::N, 0));
    generator.readText(loaded);
    ASSERT_FALSE(loaded.fail());
    for (int i = 0; i < 3 * eoRng::N + 5; ++i) ASSERT_EQ(reference(), generator.nextWord()) << i;
}

TEST(Rng, TextFormRoundTripContinuesTheStream) {
    eoRng original(42);
    draws(original, 100);
    std::stringstream text;
    original.writeText(text);
    eoRng copy(1);
    copy.readText(text);
    EXPECT_EQ(draws(original, 1000), draws(copy, 1000));
}

TEST(Rng, ReadTextRejectsInconsistentOrTruncatedState) {
    const std::vector<std::uint32_t> words(eoRng::N, 5u);
    const std::string bad[] = {
        stateText(words, -1, 0),
        stateText(words, 625, 0),
        stateText(words, 10, -1),
        stateText(words, 10, 615),
        "1 2 3",
    };
    for (const std::string& text : bad) {
        eoRng generator(3);
        eoRng untouched(3);
        std::istringstream is(text);
        generator.readText(is);
        EXPECT_TRUE(is.fail()) << text.substr(text.size() - 12);
        EXPECT_EQ(draws(untouched, 700), draws(generator, 700));
    }
}

TEST(Rng, DerivedDrawsFromKnownWords) {
    // Seed 1 begins 2618579386 (above 2^31) and 2532467499.
    eoRng generator(1);
    EXPECT_DOUBLE_EQ(2618579386.0 / 4294967296.0, generator.uniformReal(1.0));
    generator.setSeed(1);
    EXPECT_FALSE(generator.chance(0.5));
    EXPECT_EQ(static_cast<std::uint32_t>(2532467499.0 / 4294967296.0 * 10),
              generator.indexBelow(10));
}

TEST(Rng, DrawBounds) {
    eoRng generator(9);
    for (int i = 0; i < 2000; ++i) {
        const double u = generator.uniformReal(1.0);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ASSERT_FALSE(generator.chance(0.0));
        ASSERT_TRUE(generator.chance(1.0));
        ASSERT_TRUE(generator.chance(1.5));
        ASSERT_EQ(0u, generator.indexBelow(1));
        ASSERT_EQ(0u, generator.indexBelow(0));
        ASSERT_LT(generator.indexBelow(7), 7u);
    }
}

TEST(Rng, WeightedIndexFollowsTheShares) {
    // Each case picks the word of its draw by replaying the same seed.
    eoRng generator(77);
    eoRng replay(77);
    const std::vector<double> weights{1.0, 1.0, 2.0};
    for (int i = 0; i < 2000; ++i) {
        const double u = replay.uniformReal(1.0);
        const int expected = u * 4.0 <= 1.0 ? 0 : (u * 4.0 <= 2.0 ? 1 : 2);
        ASSERT_EQ(expected, generator.weightedIndex(weights));
    }
    for (int i = 0; i < 200; ++i) ASSERT_EQ(1, generator.weightedIndex({0.0, 1.0}));
}

TEST(Rng, WeightedIndexAlwaysGivesAValidIndexWithOneDraw) {
    struct Case {
        std::vector<double> weights;
        double total;
        int expected;
    };
    const Case cases[] = {
        {{0.0, 0.0}, 0.0, 0},        // no positive weight
        {{0.0, 0.0, 3.0}, -1.0, 2},  // no positive fortune: first positive weight
        {{0.5, 0.5}, 1000.0, 1},     // a total larger than the weights stops at the last entry
    };
    for (const Case& c : cases) {
        eoRng generator(5);
        eoRng replay(5);
        EXPECT_EQ(c.expected, generator.weightedIndex(c.weights, c.total));
        replay.nextWord();
        EXPECT_EQ(replay.nextWord(), generator.nextWord());
    }
}

TEST(Rng, ThresholdCoinsAgreeWithChance) {
    const double probabilities[] = {
        0.0, -0.5, 1e-12, 0.01, 0.5, 0.99, 1.0, 1.5, 3.0 / 4294967296.0};
    const std::uint32_t words[] = {0u,        1u,        2u,          3u,          4u,
                                   42949672u, 42949673u, 2147483647u, 2147483648u, 4294967295u};
    for (double p : probabilities) {
        const std::uint64_t threshold = eoRng::chanceThreshold(p);
        for (std::uint32_t word : words)
            EXPECT_EQ(static_cast<double>(word) / 4294967296.0 < p, word < threshold)
                << p << ' ' << word;
    }
}

TEST(Rng, RunsOfWordsMatchSingleDraws) {
    eoRng single(8);
    eoRng runs(8);
    for (std::size_t count : {0u, 1u, 5u, 623u, 624u, 625u, 2000u}) {
        std::vector<std::uint32_t> fromRuns;
        runs.forEachNextRun(count, [&](const std::uint32_t* words, std::size_t n) {
            fromRuns.insert(fromRuns.end(), words, words + n);
        });
        EXPECT_EQ(draws(single, static_cast<int>(count)), fromRuns) << count;
    }
    EXPECT_EQ(single.nextWord(), runs.nextWord());
}

// Draws through a local position are the single draws, from any point of a cycle (a fresh seed,
// mid-buffer, the last word, a state just read), and leave the generator where those leave it,
// also when the body ends by an exception.
TEST(Rng, LocalDrawsMatchSingleDraws) {
    eoRng single(14);
    eoRng local(14);
    const auto drawLocally = [](eoRng& generator, int count) {
        std::vector<std::uint32_t> words;
        generator.drawLocally([&](auto next) {
            for (int i = 0; i < count; ++i) words.push_back(next());
        });
        return words;
    };
    for (int count : {0, 1, 5, 617, 1, 624, 625, 2000}) {
        EXPECT_EQ(draws(single, count), drawLocally(local, count)) << count;
        EXPECT_EQ(single.wordsDrawn(), local.wordsDrawn()) << count;
    }
    std::stringstream text;
    eoRng(15).writeText(text);
    std::istringstream again(text.str());
    single.readText(text);
    local.readText(again);
    EXPECT_EQ(draws(single, 700), drawLocally(local, 700));

    draws(single, 3);
    EXPECT_THROW(local.drawLocally([](auto next) {
        for (int i = 0; i < 3; ++i) next();
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(single.wordsDrawn(), local.wordsDrawn());
    EXPECT_EQ(single.nextWord(), local.nextWord());
}

// Runs of failed coins are the single tests nextWord() < threshold, whatever the chance (none,
// every word, rare, common), the limit (none, inside one compare, across several) and the point
// of the cycle (runs ending at and crossing a refill, words taken one by one before the end).
TEST(Rng, FailedCoinRunsMatchSingleTests) {
    const double chances[] = {0.0, 1e-9, 0.2, 0.6, 0.999, 1.0};
    const std::size_t limits[] = {0, 1, 3, 15, 16, 17, 40, 700};
    for (double p : chances) {
        const std::uint64_t threshold = eoRng::chanceThreshold(p);
        eoRng single(16);
        eoRng runs(16);
        for (int round = 0; round < 30; ++round) {
            for (std::size_t limit : limits) {
                std::size_t expected = 0;
                while (expected < limit && !(single.nextWord() < threshold)) ++expected;
                ASSERT_EQ(expected, runs.failedCoinsBefore(limit, threshold))
                    << p << ' ' << limit << ' ' << round;
                ASSERT_EQ(single.wordsDrawn(), runs.wordsDrawn()) << p << ' ' << limit;
            }
            // A few single draws move the next runs to other points of the cycle.
            EXPECT_EQ(draws(single, round % 7), draws(runs, round % 7));
        }
        EXPECT_EQ(single.nextWord(), runs.nextWord()) << p;
    }
}

// Failed-coin runs starting at every offset of the cycle, so that the first sixteen lie inside it,
// end at its last word or cross the refill, for thresholds of no coin, only the word 0, every
// word and a common chance, each with the coin marks made for it and for another; the words drawn
// count them all.
TEST(Rng, FailedCoinRunsFromEveryOffsetOfTheCycle) {
    const std::uint64_t thresholds[] = {0, 1, std::uint64_t(1) << 32, eoRng::chanceThreshold(0.3)};
    const std::size_t limits[] = {1, 5, 16, 17, 40};
    for (std::uint64_t threshold : thresholds) {
        for (bool marked : {false, true}) {
            for (std::size_t limit : limits) {
                for (int offset = 0; offset <= eoRng::N; ++offset) {
                    SCOPED_TRACE(std::to_string(threshold) + " " + std::to_string(marked) + " " +
                                 std::to_string(limit) + " " + std::to_string(offset));
                    eoRng single(23);
                    eoRng runs(23);
                    runs.forEachCoinWord(1, marked ? threshold : 7,
                                         [](std::size_t, std::uint64_t) {});
                    single.nextWord();
                    ASSERT_EQ(draws(single, offset), draws(runs, offset));
                    std::size_t expected = 0;
                    while (expected < limit && !(single.nextWord() < threshold)) ++expected;
                    ASSERT_EQ(expected, runs.failedCoinsBefore(limit, threshold));
                    ASSERT_EQ(single.wordsDrawn(), runs.wordsDrawn());
                    ASSERT_EQ(single.nextWord(), runs.nextWord());
                }
            }
        }
    }
}

// Coins taken sixteen at a time must be the coins chance(p) draws one by one, in order, whichever
// run of the buffer they fall in; the counts cross the word and refill boundaries.
TEST(Rng, CoinWordsMatchSingleChances) {
    for (double p : {0.0, 0.01, 0.5, 0.999, 1.0, 2.0}) {
        eoRng single(9);
        eoRng words(9);
        for (std::size_t count : {0u, 3u, 64u, 65u, 621u, 700u, 1900u}) {
            std::vector<std::uint64_t> expected((count + 63) / 64, 0);
            for (std::size_t i = 0; i < count; ++i)
                if (single.chance(p)) expected[i / 64] |= std::uint64_t(1) << (i % 64);
            std::vector<std::uint64_t> given;
            words.forEachCoinWord(count, eoRng::chanceThreshold(p),
                                  [&](std::size_t index, std::uint64_t coins) {
                                      EXPECT_EQ(given.size(), index);
                                      given.push_back(coins);
                                  });
            EXPECT_EQ(expected, given) << p << ' ' << count;
        }
        EXPECT_EQ(single.nextWord(), words.nextWord());
    }
}

// Coin words read from the marks at every point of the cycle: runs starting at each offset,
// shorter than, equal to and longer than a word, ending at or crossing the refill, for thresholds
// of no coin, only the word 0, every word and a common chance; the words drawn count them all.
TEST(Rng, CoinWordsFromEveryOffsetOfTheCycle) {
    const std::uint64_t thresholds[] = {0, 1, std::uint64_t(1) << 32, eoRng::chanceThreshold(0.3)};
    const std::size_t counts[] = {1, 63, 64, 65, 130};
    for (std::uint64_t threshold : thresholds) {
        for (std::size_t count : counts) {
            // A visit that draws a word of its own gets the one after its coins.
            for (bool visitDraws : {false, true}) {
                for (int offset = 0; offset <= eoRng::N; ++offset) {
                    SCOPED_TRACE(std::to_string(threshold) + " " + std::to_string(count) + " " +
                                 std::to_string(offset) + (visitDraws ? " drawing" : ""));
                    eoRng single(21);
                    eoRng words(21);
                    ASSERT_EQ(draws(single, offset), draws(words, offset));
                    std::vector<std::uint64_t> expected((count + 63) / 64, 0);
                    std::vector<std::uint32_t> expectedDrawn;
                    for (std::size_t i = 0; i < count; ++i) {
                        if (single.nextWord() < threshold)
                            expected[i / 64] |= std::uint64_t(1) << (i % 64);
                        if (visitDraws && (i % 64 == 63 || i + 1 == count))
                            expectedDrawn.push_back(single.nextWord());
                    }
                    std::vector<std::uint64_t> given;
                    std::vector<std::uint32_t> drawn;
                    words.forEachCoinWord(count, threshold, [&](std::size_t, std::uint64_t coins) {
                        given.push_back(coins);
                        if (visitDraws) drawn.push_back(words.nextWord());
                    });
                    ASSERT_EQ(expected, given);
                    ASSERT_EQ(expectedDrawn, drawn);
                    ASSERT_EQ(single.wordsDrawn(), words.wordsDrawn());
                    ASSERT_EQ(single.nextWord(), words.nextWord());
                }
            }
        }
    }
}

// The coin marks belong to one threshold and one buffer: a change of threshold in the middle of a
// cycle, single draws between the coin words, a reseeding and a state read in between must leave
// every coin the one chance(p) gives for its word.
TEST(Rng, CoinWordsFollowEveryChangeOfThresholdAndState) {
    eoRng single(11);
    eoRng words(11);
    const auto coinsOf = [](eoRng& generator, double p, std::size_t count) {
        std::vector<std::uint64_t> given;
        generator.forEachCoinWord(
            count, eoRng::chanceThreshold(p),
            [&](std::size_t, std::uint64_t coins) { given.push_back(coins); });
        return given;
    };
    const auto chancesOf = [](eoRng& generator, double p, std::size_t count) {
        std::vector<std::uint64_t> expected((count + 63) / 64, 0);
        for (std::size_t i = 0; i < count; ++i)
            if (generator.chance(p)) expected[i / 64] |= std::uint64_t(1) << (i % 64);
        return expected;
    };
    struct Step {
        double p;
        std::size_t coins;
        int singleDraws;
    };
    const Step steps[] = {{0.01, 100, 0}, {0.5, 7, 3},    {0.01, 300, 1},  {0.01, 217, 0},
                          {0.999, 64, 0}, {0.25, 1, 623}, {0.25, 1250, 2}, {1.0, 640, 5},
                          {0.0, 33, 0},   {0.3, 624, 0},  {0.3, 624, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.p) + " " + std::to_string(step.coins));
        EXPECT_EQ(chancesOf(single, step.p, step.coins), coinsOf(words, step.p, step.coins));
        EXPECT_EQ(draws(single, step.singleDraws), draws(words, step.singleDraws));
    }
    single.setSeed(12);
    words.setSeed(12);
    EXPECT_EQ(chancesOf(single, 0.3, 900), coinsOf(words, 0.3, 900));

    std::stringstream text;
    eoRng(13).writeText(text);
    std::istringstream again(text.str());
    single.readText(text);
    words.readText(again);
    EXPECT_EQ(chancesOf(single, 0.3, 700), coinsOf(words, 0.3, 700));
}

// The count of words drawn, which the benchmarks divide by, counts every kind of draw across
// refills, and starts again at a seeding or a state read.
TEST(Rng, CountsTheWordsDrawn) {
    eoRng generator(3);
    EXPECT_EQ(0u, generator.wordsDrawn());
    draws(generator, 5);
    EXPECT_EQ(5u, generator.wordsDrawn());
    generator.forEachCoinWord(1000, eoRng::chanceThreshold(0.1), [](std::size_t, std::uint64_t) {});
    EXPECT_EQ(1005u, generator.wordsDrawn());
    generator.forEachNextRun(700, [](const std::uint32_t*, std::size_t) {});
    generator.indexBelow(10);
    EXPECT_EQ(1706u, generator.wordsDrawn());
    std::stringstream text;
    generator.writeText(text);
    generator.setSeed(3);
    EXPECT_EQ(0u, generator.wordsDrawn());
    eoRng read(1);
    read.readText(text);
    EXPECT_EQ(0u, read.wordsDrawn());
    draws(read, 2 * eoRng::N);
    EXPECT_EQ(2u * eoRng::N, read.wordsDrawn());
}

// Up to 2^21 the integer index must be the double one for every word. The words tried lie at the
// index boundaries (w * n just below and at a multiple of 2^32, and w * n = -1 modulo 2^32),
// where a rounded product would show first.
TEST(Rng, IntegerIndexIsTheDoubleIndexInItsRange) {
    const auto doubleIndex = [](std::uint32_t w, std::uint32_t n) {
        return static_cast<std::uint32_t>(static_cast<double>(w) / 4294967296.0 *
                                          static_cast<double>(n));
    };
    const auto check = [&](std::uint32_t w, std::uint32_t n) {
        EXPECT_EQ(doubleIndex(w, n), eoRng::indexFromWord(w, n)) << w << " / " << n;
        if (n <= eoRng::exactIndexRange) {
            EXPECT_EQ(doubleIndex(w, n), eoRng::scaledIndex(w, n)) << w << " / " << n;
        }
    };
    eoRng generator(10);
    for (std::uint32_t n : {1u, 2u, 3u, 7u, 100u, 1000u, 10000u, 65537u, 1000003u,
                            eoRng::exactIndexRange - 1, eoRng::exactIndexRange}) {
        for (std::uint32_t w : {0u, 1u, 4294967295u}) check(w, n);
        if (n % 2 == 1) {
            std::uint32_t inverse = 1;  // Newton steps: n * inverse = 1 modulo 2^32
            for (int step = 0; step < 5; ++step) inverse *= 2 - n * inverse;
            check(0u - inverse, n);
        }
        for (int sample = 0; n > 1 && sample < 300; ++sample) {
            const std::uint64_t m = 1 + generator.indexBelow(n - 1);
            const auto first = static_cast<std::uint32_t>(((m << 32) + n - 1) / n);  // of index m
            check(first, n);
            check(first - 1, n);
        }
    }
    // Just past the range the rounded product reaches the next integer, which the integer form
    // would not: the double form must stay there.
    EXPECT_EQ(2963938u, (std::uint64_t(4243338943u) * 3000001u) >> 32);
    EXPECT_EQ(2963939u, doubleIndex(4243338943u, 3000001u));
    check(4243338943u, 3000001u);
}

}  // namespace
