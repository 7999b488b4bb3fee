#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "continue/eoBestFitnessStat.h"
#include "continue/eoStat.h"

// Average and sample standard deviation of the fitness, from sums taken in one pass.
template <class EOT>
class eoSecondMomentStats : public eoStat<EOT, std::pair<double, double>> {
  public:
    using Moments = std::pair<double, double>;
    using Fitness = typename EOT::Fitness;

    explicit eoSecondMomentStats(std::string name)
        : eoStat<EOT, Moments>(Moments(0.0, 0.0), std::move(name)) {}

    // The same pass also brings the best-fitness statistic up to date, which then needs no pass
    // of its own: a large population is read once per generation instead of twice.
    eoSecondMomentStats(std::string name, eoBestFitnessStat<EOT>& best)
        : eoSecondMomentStats(std::move(name)) {
        bestAlongside = &best;
    }

    // Adds a member's fitness to the first sum and its square to the second.
    static Moments accumulateMoments(Moments sums, const EOT& member) {
        return accumulateFitness(sums, member.fitness());
    }

    void operator()(const eoPop<EOT>& pop) override {
        this->requireMembers(pop);
        Moments sums(0.0, 0.0);
        Fitness best = pop.front().fitness();
        if (!wholeNumberSums(pop, sums, best)) serialSums(pop, sums, best);
        if (bestAlongside != nullptr) bestAlongside->current() = best;
        const double n = static_cast<double>(pop.size());
        Moments& value = this->current();
        value.first = sums.first / n;
        value.second =
            std::sqrt(nonNegative(sums.second - n * value.first * value.first) / (n - 1.0));
    }

    std::string typeName() const override { return "eoSecondMomentStats"; }

  private:
    // The best is found with the comparisons of the best-fitness statistic's own pass.
    static void serialSums(const eoPop<EOT>& pop, Moments& sums, Fitness& best) {
        for (const EOT& member : pop) {
            const Fitness f = member.fitness();
            sums = accumulateFitness(sums, f);
            if (f > best) best = f;
        }
    }

    // The same sums and best in independent lanes, where that changes no bit: when every fitness
    // is a whole number of magnitude at most 2^26, not a negative zero, and the squares total
    // below 2^53, every partial sum of the serial loop and of the lanes is a whole number below
    // 2^53, so exact, and the same whatever the order; equal fitnesses are then the same bits, so
    // any lane's best is the serial one's. False, with nothing decided, otherwise.
    static bool wholeNumberSums(const eoPop<EOT>& pop, Moments& sums, Fitness& best) {
        if constexpr (!std::is_same_v<Fitness, double>) {
            return false;
        } else {
            constexpr std::size_t lanes = 4;
            constexpr double largest = 67108864.0;  // 2^26
            double sum[lanes] = {};
            double squares[lanes] = {};
            double top[lanes] = {best, best, best, best};
            bool whole = true;
            const auto add = [&](std::size_t lane, double f) {
                whole = whole & isSmallWholeNumber(f, largest);
                sum[lane] += f;
                squares[lane] += f * f;
                top[lane] = f > top[lane] ? f : top[lane];
            };
            const std::size_t count = pop.size();
            const std::size_t whole4 = count - count % lanes;
            for (std::size_t base = 0; base < whole4; base += lanes)
                for (std::size_t lane = 0; lane < lanes; ++lane)
                    add(lane, pop[base + lane].fitness());
            for (std::size_t i = whole4; i < count; ++i) add(i - whole4, pop[i].fitness());
            const double squareTotal = (squares[0] + squares[1]) + (squares[2] + squares[3]);
            if (!whole || !(squareTotal < 9007199254740992.0)) return false;  // 2^53
            sums = Moments((sum[0] + sum[1]) + (sum[2] + sum[3]), squareTotal);
            best = std::max({top[0], top[1], top[2], top[3]});
            return true;
        }
    }

    // Not a number and out-of-range values fail the range test before any conversion. No
    // branch: zero, a common fitness, would make the test of its sign one the predictor misses.
    static bool isSmallWholeNumber(double f, double largest) {
        const bool inRange = (f >= -largest) & (f <= largest);
        const auto truncated = static_cast<std::int64_t>(inRange ? f : 0.0);
        const bool negativeZero = std::bit_cast<std::uint64_t>(f) == std::uint64_t(1) << 63;
        return inRange & (static_cast<double>(truncated) == f) & !negativeZero;
    }

    static Moments accumulateFitness(Moments sums, const Fitness& fitness) {
        const double f = static_cast<double>(fitness);
        sums.first += f;
        sums.second += f * f;
        return sums;
    }

    // Cancellation in the one-pass sums can dip just below zero for equal fractional fitnesses;
    // a variance is never negative. A not-a-number numerator stays one.
    static double nonNegative(double numerator) { return numerator < 0.0 ? 0.0 : numerator; }

    eoBestFitnessStat<EOT>* bestAlongside = nullptr;
};
