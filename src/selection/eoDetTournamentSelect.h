#pragma once

#include <cstdint>
#include <iostream>

#include "core/eoPop.h"
#include "random/eoRng.h"
#include "selection/eoSelectOne.h"
#include "selection/tournamentWinner.h"

// Deterministic tournament over the whole population, drawing from the global generator.
template <class EOT>
class eoDetTournamentSelect : public eoSelectOne<EOT> {
  public:
    explicit eoDetTournamentSelect(unsigned size) : tournamentSize(size) {
        if (tournamentSize >= 2) return;
        std::cout << "Warning, Tournament size should be >= 2\nAdjusted to 2\n";
        tournamentSize = 2;
    }

    const EOT& operator()(const eoPop<EOT>& pop) override {
        return *tournamentWinner(pop.begin(), pop.end(), tournamentSize, rng);
    }

  private:
    std::uint32_t tournamentSize;
};
