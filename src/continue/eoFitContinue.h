/*
 * Ends the run when the best fitness is at or above a target, read through bestSource either from
 * the population or from a shared statistic.
 */
#pragma once

#include <iostream>
#include <string>

#include "continue/eoBestFitnessSource.h"
#include "continue/eoBestFitnessStat.h"
#include "continue/eoContinue.h"

// Stops once the best fitness reaches a target.
template <class EOT>
class eoFitContinue : public eoContinue<EOT> {
  public:
    using Fitness = typename EOT::Fitness;

    explicit eoFitContinue(Fitness target) : targetFitness(target) {}

    // The statistic is kept by address, so it must outlive this object and be updated before each
    // call, as eoCheckPoint does for the statistics appended to it.
    eoFitContinue(Fitness target, const eoBestFitnessStat<EOT>& best)
        : targetFitness(target), bestSource(best) {}

    bool operator()(const eoPop<EOT>& pop) override {
        const Fitness bestNow = bestSource(pop);
        // Negated so that an unordered comparison goes on.
        if (!(bestNow >= targetFitness)) return true;
        std::cout << "STOP in eoFitContinue: Best fitness has reached " << bestNow << '\n';
        return false;
    }

    std::string typeName() const override { return "eoFitContinue"; }

  private:
    Fitness targetFitness;
    eoBestFitnessSource<EOT> bestSource;
};
