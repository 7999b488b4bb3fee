#include "ops/weightedWordChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ops/eoPropCombinedMonOp.h"
#include "ops/opsTestSupport.h"
#include "random/eoRng.h"

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double leastDenormal = std::numeric_limits<double>::denorm_min();

struct WeightCase {
    std::string name;
    std::vector<double> weights;
    bool tabled;
};

// The rates as the mixtures sum them, in list order.
double totalOf(const std::vector<double>& weights) {
    double total = 0.0;
    for (const double weight : weights) total += weight;
    return total;
}

// The generator's walk for a word given instead of drawn; checked against the generator below.
std::size_t walkedIndex(std::uint32_t word, const std::vector<double>& weights, double total) {
    double left = static_cast<double>(word) * 1.0 / eoRng::wordRange() * total;
    if (!(left > 0.0)) {
        for (std::size_t i = 0; i < weights.size(); ++i)
            if (weights[i] > 0.0) return i;
        return 0;
    }
    std::size_t i = 0;
    while (left > 0.0 && i < weights.size()) left -= weights[i++];
    return i - 1;
}

// Words at and around every place where the walk may change its answer: the ends of the word
// range and each prefix sum of the weights scaled to words, a few words either side.
std::vector<std::uint32_t> wordsNearSteps(const std::vector<double>& weights, double total) {
    std::vector<std::uint32_t> words = {0,           1,           2,           3,
                                        0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    double prefix = 0.0;
    for (const double weight : weights) {
        prefix += weight;
        const double centre = std::floor(prefix / total * eoRng::wordRange());
        for (double offset = -3.0; offset <= 3.0; offset += 1.0) {
            const double word = centre + offset;
            if (word >= 0.0 && word < eoRng::wordRange())
                words.push_back(static_cast<std::uint32_t>(word));
        }
    }
    return words;
}

const std::vector<WeightCase> weightCases = {
    {"program crossovers", {0.8, 0.2, 0.4}, true},
    {"program mutations", {0.8, 0.2}, true},
    {"one weight", {3.0}, true},
    {"halves and a double", {1.0, 1.0, 2.0}, true},
    {"tenths summing past one", {0.1, 0.2, 0.3, 0.4}, true},
    {"first zero", {0.0, 1.0}, true},
    {"only last positive", {0.0, 0.0, 3.0}, true},
    {"trailing zeros", {2.0, 0.0, 0.0}, true},
    {"zero between", {1.0, 0.0, 1.0}, true},
    {"second too small to reach", {1.0, 1e-20}, true},
    {"huge", {1e300, 1e300, 1e300}, true},
    {"denormal total", {1e-310, 1e-310}, true},
    {"least denormal", {leastDenormal, 0.0}, true},
    {"zero then least denormal", {0.0, leastDenormal}, true},
    {"negative", {-1.0, 2.0}, false},
    {"not a number", {notANumber, 1.0}, false},
    {"infinite", {infinity, 1.0}, false},
    {"all zero", {0.0, 0.0}, false},
    {"total overflows", {1.7e308, 1.7e308}, false},
};

// The reference walk answers as the generator's weighted choice does for the word it draws.
TEST(WeightedWordChoice, ReferenceWalkMatchesTheGeneratorOnDrawnWords) {
    for (const WeightCase& c : weightCases) {
        if (!c.tabled) continue;
        const double total = totalOf(c.weights);
        eoRng chooser(4242), words(4242);
        for (int draw = 0; draw < 2000; ++draw)
            ASSERT_EQ(walkedIndex(words.nextWord(), c.weights, total),
                      static_cast<std::size_t>(chooser.weightedIndex(c.weights, total)))
                << c.name << ", draw " << draw;
    }
}

// The tabled index equals the walk's at every step of it and on random words; lists that the
// table cannot stand for are left to the generator.
TEST(WeightedWordChoice, TabledIndexEqualsTheWalkEverywhere) {
    for (const WeightCase& c : weightCases) {
        const double total = totalOf(c.weights);
        WeightedWordChoice choice;
        choice.table(c.weights, total);
        ASSERT_EQ(choice.tabled(), c.tabled) << c.name;
        if (!c.tabled) continue;
        std::vector<std::uint32_t> words = wordsNearSteps(c.weights, total);
        eoRng random(99);
        for (int k = 0; k < 20000; ++k) words.push_back(random.nextWord());
        for (const std::uint32_t word : words)
            ASSERT_EQ(choice.indexFor(word), walkedIndex(word, c.weights, total))
                << c.name << ", word " << word;
    }
}

// A table made again for a longer list forgets the shorter one's bounds.
TEST(WeightedWordChoice, TablingAgainReplacesTheBounds) {
    WeightedWordChoice choice;
    choice.table({1.0, 1.0}, 2.0);
    choice.table({-1.0, 1.0}, 0.0);
    EXPECT_FALSE(choice.tabled());
    const std::vector<double> weights = {1.0, 1.0, 2.0};
    choice.table(weights, 4.0);
    ASSERT_TRUE(choice.tabled());
    for (const std::uint32_t word : wordsNearSteps(weights, 4.0))
        EXPECT_EQ(choice.indexFor(word), walkedIndex(word, weights, 4.0)) << word;
}

// Through a mixture, tabled or not, every call applies the generator's choice of one draw.
TEST(WeightedWordChoice, MixturesChooseAsTheGeneratorWhetherTabledOrNot) {
    for (const WeightCase& c : weightCases) {
        CallLog log;
        std::vector<StubMonOp> ops;
        ops.reserve(c.weights.size());
        for (std::size_t i = 0; i < c.weights.size(); ++i)
            ops.emplace_back(StubBehaviour{"op" + std::to_string(i), true}, log);
        eoPropCombinedMonOp<Bits> mixture(ops[0], c.weights[0]);
        for (std::size_t i = 1; i < ops.size(); ++i)
            mixture.addOperator(ops[i], c.weights[i], false);
        Bits x(2);
        rng.setSeed(31);
        for (int call = 0; call < 500; ++call) mixture(x);

        eoRng replay(31);
        ASSERT_EQ(log.size(), 500u) << c.name;
        for (const OpCall& call : log)
            ASSERT_EQ(call.op,
                      "op" + std::to_string(replay.weightedIndex(c.weights, totalOf(c.weights))))
                << c.name;
        EXPECT_EQ(rng.nextWord(), replay.nextWord()) << c.name;
    }
}

}  // namespace
