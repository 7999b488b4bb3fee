#pragma once

#include <cstddef>
#include <cstdint>

#include "core/eoPop.h"
#include "ops/eoInvalidateMonOp.h"
#include "ops/eoInvalidateQuadOp.h"
#include "ops/eoMonOp.h"
#include "ops/eoQuadOp.h"
#include "ops/eoTransform.h"
#include "random/eoRng.h"

// The simple-GA variation step: crosses neighbouring pairs, then mutates every member,
// invalidating the fitness of whatever changed. All crossovers happen before any mutation.
template <class EOT>
class eoSGATransform : public eoTransform<EOT> {
  public:
    eoSGATransform(eoQuadOp<EOT>& cross, double crossProbability, eoMonOp<EOT>& mutate,
                   double mutateProbability)
        : crossWrapper(cross),
          crossChance(crossProbability),
          mutateWrapper(mutate),
          mutateChance(mutateProbability) {}

    // The coins as integer comparisons of the drawn words, the same as rng.chance gives; the
    // members whose coin fails are passed over in runs, without a branch on each coin.
    void operator()(eoPop<EOT>& pop) override {
        const std::uint64_t crossThreshold = eoRng::chanceThreshold(crossChance);
        const std::size_t pairs = pop.size() / 2;
        for (std::size_t i = rng.failedCoinsBefore(pairs, crossThreshold); i < pairs;
             i += 1 + rng.failedCoinsBefore(pairs - i - 1, crossThreshold))
            crossWrapper(pop[2 * i], pop[2 * i + 1]);
        const std::uint64_t mutateThreshold = eoRng::chanceThreshold(mutateChance);
        for (std::size_t i = rng.failedCoinsBefore(pop.size(), mutateThreshold); i < pop.size();
             i += 1 + rng.failedCoinsBefore(pop.size() - i - 1, mutateThreshold))
            mutateWrapper(pop[i]);
    }

  private:
    eoInvalidateQuadOp<EOT> crossWrapper;
    double crossChance;
    eoInvalidateMonOp<EOT> mutateWrapper;
    double mutateChance;
};
