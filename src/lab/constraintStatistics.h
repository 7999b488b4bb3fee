#pragma once

#include <cstdint>
#include <functional>

#include "continue/eoFeasibleStat.h"
#include "continue/eoMonitor.h"
#include "eval/eoEvalFuncCounter.h"

// `Feasible: <generation> <evaluations> <feasible share> <best feasible value or ->`: what the
// fitness of a penalised population hides.
void printFeasibleLine(std::uint64_t generation, std::uint64_t evaluations, double share,
                       bool anyFeasible, double bestFeasible);

template <class EOT>
void printFeasibleLine(const eoFeasibleStat<EOT>& stat, std::uint64_t generation,
                       std::uint64_t evaluations) {
    printFeasibleLine(generation, evaluations, stat.feasibleShare(), stat.anyFeasible(),
                      stat.bestFeasible());
}

// The line after each generation's: the statistic measures the population before the monitors
// print, the line follows the program's own.
template <class EOT>
class FeasibleStatsLine : public eoMonitor {
  public:
    FeasibleStatsLine(typename eoFeasibleStat<EOT>::Measure measure,
                      const eoEvalFuncCounter<EOT>& counted)
        : stat(std::move(measure)), counted(counted) {}

    eoFeasibleStat<EOT>& statistic() { return stat; }

    // The first population's line, generation 0.
    void printStart(const eoPop<EOT>& pop) {
        stat(pop);
        printFeasibleLine(stat, 0, counted.current());
    }

    eoMonitor& operator()() override {
        printFeasibleLine(stat, ++generation, counted.current());
        return *this;
    }

  private:
    eoFeasibleStat<EOT> stat;
    const eoEvalFuncCounter<EOT>& counted;
    std::uint64_t generation = 0;
};
