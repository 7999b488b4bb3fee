#pragma once

#include "continue/eoBestFitnessStat.h"
#include "core/eoPop.h"

// Where a criterion reads the best fitness: from a statistic that the checkpoint brings up to date
// before it asks the criteria, instead of from the population again, when it is given one.
template <class EOT>
class eoBestFitnessSource {
  public:
    using Fitness = typename EOT::Fitness;

    eoBestFitnessSource() = default;
    explicit eoBestFitnessSource(const eoBestFitnessStat<EOT>& best) : statistic(&best) {}

    Fitness operator()(const eoPop<EOT>& pop) const {
        return statistic ? statistic->current() : pop.nthBestFitness(0);
    }

  private:
    const eoBestFitnessStat<EOT>* statistic = nullptr;
};
