#pragma once

#include <cmath>
#include <string>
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
        // The best is found with the comparisons of the best-fitness statistic's own pass.
        Moments sums(0.0, 0.0);
        Fitness best = pop.front().fitness();
        for (const EOT& member : pop) {
            const Fitness f = member.fitness();
            sums = accumulateFitness(sums, f);
            if (f > best) best = f;
        }
        if (bestAlongside != nullptr) bestAlongside->current() = best;
        const double n = static_cast<double>(pop.size());
        Moments& value = this->current();
        value.first = sums.first / n;
        value.second =
            std::sqrt(nonNegative(sums.second - n * value.first * value.first) / (n - 1.0));
    }

    std::string typeName() const override { return "eoSecondMomentStats"; }

  private:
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
