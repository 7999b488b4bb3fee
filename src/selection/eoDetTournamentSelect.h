#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <vector>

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

    // The winners of winners.size() tournaments, as that many calls give them with the same draws.
    // When every member's fitness is valid the contestants' fitnesses are read from one compact
    // copy instead of from the members, which lie apart in memory; the comparison is the one an
    // EO makes, fitness against fitness. Otherwise the calls themselves, which throw where a call
    // would.
    void pickWinners(const eoPop<EOT>& pop, std::vector<const EOT*>& winners) {
        if (!copyFitnesses(pop)) {
            for (const EOT*& winner : winners) winner = &(*this)(pop);
            return;
        }
        pickWinnersFrom(fitnesses, pop, winners);
    }

    // The same winners from a copy the caller already holds of every member's fitness, all valid.
    void pickWinnersFrom(const std::vector<typename EOT::Fitness>& copied, const eoPop<EOT>& pop,
                         std::vector<const EOT*>& winners) {
        const auto count = static_cast<std::uint32_t>(pop.size());
        // Copies, not references, in the loop: the refill it may call could change what a
        // reference reaches, so each would be read again at every draw.
        const auto pickWith = [&winners, members = pop.data(), fitness = copied.data(),
                               size = tournamentSize](auto index) {
            rng.drawLocally([&winners, members, fitness, size, index](auto next) {
                for (const EOT*& winner : winners) {
                    std::uint32_t best = index(next());
                    for (unsigned drawn = 1; drawn < size; ++drawn) {
                        const std::uint32_t contestant = index(next());
                        best = fitness[best] < fitness[contestant] ? contestant : best;
                    }
                    winner = members + best;
                }
            });
        };
        // The range of the index is tested once for the whole series instead of at every draw.
        if (count <= eoRng::exactIndexRange)
            pickWith([count](std::uint32_t w) { return eoRng::scaledIndex(w, count); });
        else
            pickWith([count](std::uint32_t w) { return eoRng::indexFromWord(w, count); });
    }

  private:
    using Fitness = typename EOT::Fitness;

    bool copyFitnesses(const eoPop<EOT>& pop) {
        fitnesses.resize(pop.size());
        for (std::size_t i = 0; i < pop.size(); ++i) {
            if (pop[i].isInvalid()) return false;
            fitnesses[i] = pop[i].fitness();
        }
        return !pop.empty();
    }

    std::uint32_t tournamentSize;
    std::vector<Fitness> fitnesses;
};
