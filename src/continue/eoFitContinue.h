#pragma once

#include <iostream>
#include <string>

#include "continue/eoBestFitnessStat.h"
#include "continue/eoContinue.h"

// Stops once the best fitness reaches a target.
template <class EOT>
class eoFitContinue : public eoContinue<EOT> {
  public:
    using Fitness = typename EOT::Fitness;

    explicit eoFitContinue(Fitness target) : targetFitness(target) {}

    // Reads the best fitness from a statistic that the checkpoint brings up to date before it
    // asks the criteria, instead of from the population again.
    eoFitContinue(Fitness target, const eoBestFitnessStat<EOT>& best)
        : targetFitness(target), bestSource(&best) {}

    bool operator()(const eoPop<EOT>& pop) override {
        const Fitness bestNow = bestSource ? bestSource->current() : pop.nthBestFitness(0);
        // Negated so that an unordered comparison goes on.
        if (!(bestNow >= targetFitness)) return true;
        std::cout << "STOP in eoFitContinue: Best fitness has reached " << bestNow << '\n';
        return false;
    }

    std::string typeName() const override { return "eoFitContinue"; }

  private:
    Fitness targetFitness;
    const eoBestFitnessStat<EOT>* bestSource = nullptr;
};
