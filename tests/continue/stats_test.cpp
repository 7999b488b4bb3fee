/*
 * Checks two statistics that reduce a population's fitnesses to stored values: the highest
 * fitness, and the average with the sample deviation. Calling a statistic with a population
 * computes the result, which current() and toText() then show. The moments can also be given a
 * best-fitness statistic, which their own pass brings up to date, so several tests compare that
 * value with one computed separately. A plain loop written here is the reference down to the last
 * bit, and populations that cannot be evaluated have to leave earlier values in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "continue/eoBestFitnessStat.h"
#include "continue/eoSecondMomentStats.h"
#include "support/individuals.h"

namespace {

using Individual = eoBit<double>;
using Population = eoPop<Individual>;

struct MomentCase {
    std::vector<double> fitnesses;
    double average;
    std::string text;
};

// For 1, 2, 3, 4 the sum is 10 and the squares total 30, so the average is 2.5 and the deviation
// is sqrt((30 - 4 * 6.25) / 3) = sqrt(5 / 3), printed as 1.29099. The divisor is n - 1, not n.
TEST(eoSecondMomentStats, AverageAndSampleDeviation) {
    const std::vector<MomentCase> cases = {
        {{1, 2, 3, 4}, 2.5, "2.5 1.29099"},
        {{295, 295, 295}, 295, "295 0"},
        // Rounding in the one-pass sums would put the variance just below zero here.
        {{0.1, 0.1, 0.1}, 0.1, "0.1 0"},
    };
    for (const MomentCase& c : cases) {
        eoSecondMomentStats<Individual> moments("Average & Stdev");
        moments(populationWithFitnesses(c.fitnesses));
        EXPECT_EQ(moments.toText(), c.text);
        // Allows a few units in the last place, because a sum such as 0.1 + 0.1 + 0.1 is itself
        // rounded.
        EXPECT_DOUBLE_EQ(moments.current().first, c.average) << c.text;
    }
}

// The one-pass sums and best of the plain loop, member after member, and what the statistics
// derive from them.
std::pair<std::pair<double, double>, double> serialMomentsAndBest(const std::vector<double>& f) {
    double sum = 0.0;
    double squares = 0.0;
    // Needs at least one element. Replacing on a strictly greater value keeps the first of equals,
    // so 0.0 followed by -0.0 stays 0.0. A leading NaN stays too, since no comparison with it is
    // true.
    double best = f.front();
    for (double x : f) {
        sum += x;
        squares += x * x;
        if (x > best) best = x;
    }
    const double n = static_cast<double>(f.size());
    const double average = sum / n;
    const double numerator = squares - n * average * average;
    // The clamp keeps a numerator that rounding pushed below zero from becoming NaN in the square
    // root. A single 42 gives 0 / 0, which is NaN.
    return {{average, std::sqrt((numerator < 0.0 ? 0.0 : numerator) / (n - 1.0))}, best};
}

// Comparing bits tells 0.0 from -0.0 and lets a NaN match an identical NaN; == would do the
// opposite in both cases. memcpy reads the representation without breaking the aliasing rules.
std::uint64_t bitsOf(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Whole-number fitnesses are summed in lanes; the results must be the plain loop's to the bit on
// both sides of every limit of that, and wherever the lanes are not used.
TEST(eoSecondMomentStats, SumsGiveThePlainLoopsBitsAtAndPastTheWholeNumberLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = 67108864.0;         // 2^26
    std::vector<double> manyBig(40, big);  // squares total 40 x 2^52, past 2^53
    // These squares total 2^52 + (2^26 - 1)^2 = 2^53 - 2^27 + 1, just under 2^53, up to which a
    // double holds every integer exactly.
    std::vector<double> squaresBelowLimit(1, big);
    squaresBelowLimit.push_back(big - 1);
    // The order of additions can show in the result: in {1e17, 1, -1e17, 3, 5} the 1 is lost next
    // to 1e17, so the plain loop ends at 8 while another grouping could give 9. The mixed zeros
    // check which of two equal bests is kept.
    const std::vector<std::vector<double>> cases = {
        {42},
        {1, 2, 3, 4, 5},
        {41903, 41000, 40017, 39999, 41903, 12, 0, 7},
        {-3, 5, -7, 11, 0, 2, -1},
        {0.0, -0.0, 0.0, -0.0, 0.0},
        {-0.0, 0.0, -0.0},
        {-1, -1, 0.0, -1, -1, -0.0},
        {0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
        {1e17, 1, -1e17, 3, 5},
        {big, big - 1, big, 1, 2},
        {big + 1, big, 3, 4},
        {-big, big, -big, big, 7},
        {1, nan, 3, 4, 5},
        {1e300, -1e300, 1e300, 2, 2},
        {2.5, 1, 1, 1, 1, 1, 1, 1, 1},
        manyBig,
        squaresBelowLimit,
    };
    for (const std::vector<double>& f : cases) {
        eoBestFitnessStat<Individual> best("Best ");
        eoSecondMomentStats<Individual> moments("Average & Stdev", best);
        // best is not called itself; this pass has to fill it, which the third expectation checks.
        moments(populationWithFitnesses(f));
        const auto [expected, expectedBest] = serialMomentsAndBest(f);
        EXPECT_EQ(bitsOf(moments.current().first), bitsOf(expected.first)) << f.size();
        EXPECT_EQ(bitsOf(moments.current().second), bitsOf(expected.second)) << f.size();
        EXPECT_EQ(bitsOf(best.current()), bitsOf(expectedBest)) << f.size();
    }
}

// The sum 5000015 and the squares' total 5000030000045 lie below 2^53 and are exact, so the
// numerator is exactly 0 and the test needs no tolerance.
TEST(eoSecondMomentStats, EqualWholeFitnessesGiveExactlyZero) {
    eoSecondMomentStats<Individual> moments("Average & Stdev");
    moments(populationWithFitnesses({1e6 + 3, 1e6 + 3, 1e6 + 3, 1e6 + 3, 1e6 + 3}));
    EXPECT_EQ(moments.current().second, 0.0);
}

// One member makes the divisor n - 1 zero. Unlike an empty population this is no error, so callers
// have to expect a deviation that is not finite.
TEST(eoSecondMomentStats, OneMemberGivesNonFiniteDeviationWithoutError) {
    eoSecondMomentStats<Individual> moments("Average & Stdev");
    EXPECT_NO_THROW(moments(populationWithFitnesses({42})));
    EXPECT_EQ(moments.current().first, 42.0);
    EXPECT_FALSE(std::isfinite(moments.current().second));
}

// The running pair is the sum and the sum of squares: (1, 2) with fitness 3 becomes (1 + 3, 2 + 9)
// = (4, 11).
TEST(eoSecondMomentStats, AccumulatesFitnessAndItsSquare) {
    Individual member;
    member.setFitness(3);
    const auto sums = eoSecondMomentStats<Individual>::accumulateMoments({1.0, 2.0}, member);
    EXPECT_EQ(sums, (std::pair<double, double>(4.0, 11.0)));
}

TEST(eoBestFitnessStat, TakesTheHighestFitness) {
    eoBestFitnessStat<Individual> best("Best ");
    EXPECT_EQ(best.name(), "Best ");
    EXPECT_EQ(best.toText(), "0");
    best(populationWithFitnesses({3, 7, 7, 1}));
    EXPECT_EQ(best.current(), 7.0);
    best(populationWithFitnesses({-2.5}));
    EXPECT_EQ(best.toText(), "-2.5");
}

// Both statistics refuse what they cannot compute and keep their last value.
TEST(Statistics, FailuresLeaveTheLastValue) {
    eoBestFitnessStat<Individual> best("Best ");
    eoSecondMomentStats<Individual> moments("Average & Stdev");
    const Population earlier = populationWithFitnesses({1, 2, 3, 4});
    best(earlier);
    moments(earlier);

    const Population empty;
    // Takes the common base so that one lambda serves both statistics. If nothing is thrown it
    // returns a text of its own, which then shows up in the failed comparison.
    const auto messageOf = [&empty](eoStatBase<Individual>& statistic) {
        try {
            statistic(empty);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no invalid_argument");
    };
    EXPECT_EQ(messageOf(best), "eoBestFitnessStat: empty population");
    EXPECT_EQ(messageOf(moments), "eoSecondMomentStats: empty population");

    // The invalid member comes last, so a pass in member order has read a 9 before it fails; a
    // best stored on the way would show below as 9 instead of 4.
    Population withInvalid = populationWithFitnesses({9, 9});
    withInvalid.back().invalidate();
    EXPECT_THROW(best(withInvalid), std::runtime_error);
    EXPECT_THROW(moments(withInvalid), std::runtime_error);

    EXPECT_EQ(best.toText(), "4");
    EXPECT_EQ(moments.toText(), "2.5 1.29099");
}

// The moments' pass stands in for the best-fitness statistic's own: the same value in every case,
// not-a-number and negative fitnesses included, and no update when the pass fails.
TEST(eoSecondMomentStats, PassBringsTheBestFitnessStatisticUpToDate) {
    const double nan = std::nan("");
    const std::vector<std::vector<double>> cases = {
        {3, 7, 7, 1}, {-2.5}, {-4, -1, -9}, {nan, 2, 5}, {2, nan, 1}, {1, 2, nan},
    };
    for (const std::vector<double>& fitnesses : cases) {
        const Population pop = populationWithFitnesses(fitnesses);
        eoBestFitnessStat<Individual> alone("Best ");
        eoSecondMomentStats<Individual> momentsAlone("Average & Stdev");
        alone(pop);
        momentsAlone(pop);
        eoBestFitnessStat<Individual> fed("Best ");
        eoSecondMomentStats<Individual> moments("Average & Stdev", fed);
        moments(pop);
        // Compared as text because a NaN is not equal to itself.
        EXPECT_EQ(fed.toText(), alone.toText()) << printed(pop);
        EXPECT_EQ(moments.toText(), momentsAlone.toText()) << printed(pop);
    }

    // The same rule for the statistic being fed: its 4 must survive a pass that fails on a
    // population containing a 9.
    eoBestFitnessStat<Individual> fed("Best ");
    eoSecondMomentStats<Individual> moments("Average & Stdev", fed);
    moments(populationWithFitnesses({1, 4}));
    Population withInvalid = populationWithFitnesses({9, 9});
    withInvalid.back().invalidate();
    EXPECT_THROW(moments(withInvalid), std::runtime_error);
    EXPECT_EQ(fed.toText(), "4");
}

// typeName is asked through a base reference to check that the derived class's name comes back.
// The moments read "0 0" because nothing has been computed yet.
TEST(Statistics, TypeNames) {
    eoBestFitnessStat<Individual> best("Best ");
    eoSecondMomentStats<Individual> moments("Average & Stdev");
    const eoStatBase<Individual>& bestBase = best;
    EXPECT_EQ(bestBase.typeName(), "eoBestFitnessStat");
    EXPECT_EQ(moments.typeName(), "eoSecondMomentStats");
    EXPECT_EQ(moments.helpText(), "No description");
    EXPECT_EQ(moments.toText(), "0 0");
}

}  // namespace
