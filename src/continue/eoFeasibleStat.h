#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "continue/eoStatBase.h"
#include "core/eoConstrainedScore.h"

// The share of the population that meets its constraints and the best objective among those
// members: what a penalised fitness mixes into one number. The measure gives a member's objective
// and violation (0 when it fits).
template <class EOT>
class eoFeasibleStat : public eoStatBase<EOT> {
  public:
    using Measure = std::function<eoConstrainedScore(const EOT&)>;

    explicit eoFeasibleStat(Measure measure) : measure(std::move(measure)) {}

    void operator()(const eoPop<EOT>& pop) override {
        std::size_t feasible = 0;
        for (const EOT& member : pop) {
            const eoConstrainedScore score = measure(member);
            if (!score.feasible()) continue;
            bestObjective =
                feasible == 0 ? score.objective : std::max(bestObjective, score.objective);
            ++feasible;
        }
        count = feasible;
        share = pop.empty() ? 0.0 : static_cast<double>(feasible) / static_cast<double>(pop.size());
    }

    double feasibleShare() const { return share; }
    bool anyFeasible() const { return count > 0; }
    // Meaningful only when anyFeasible().
    double bestFeasible() const { return bestObjective; }

    std::string typeName() const override { return "eoFeasibleStat"; }

  private:
    Measure measure;
    std::size_t count = 0;
    double share = 0.0;
    double bestObjective = 0.0;
};
