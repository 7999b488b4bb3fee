#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/eoConstrainedScore.h"
#include "core/eoPop.h"
#include "selection/eoConstraintJudge.h"
#include "selection/eoSelectOne.h"

// A tournament under a comparison rule: each generation's population is measured once (its
// members' objectives and violations) when the selection prepares, and every pick is a tournament
// the judge decides.
template <class EOT>
class eoJudgedSelect : public eoSelectOne<EOT> {
  public:
    using Measure = std::function<eoConstrainedScore(const EOT&)>;

    // A tournament has at least two contestants, as the tournament by fitness makes it.
    eoJudgedSelect(eoConstraintJudge& judge, Measure measure, unsigned size)
        : judge(judge), measure(std::move(measure)), size(std::max(2u, size)) {}

    void prepare(const eoPop<EOT>& pop) override {
        scores.resize(pop.size());
        for (std::size_t k = 0; k < pop.size(); ++k) scores[k] = measure(pop[k]);
        judge.prepare(pop, scores, generation++);
    }

    const EOT& operator()(const eoPop<EOT>& pop) override {
        return pop[judge.tournament(size, scores)];
    }

  private:
    eoConstraintJudge& judge;
    Measure measure;
    unsigned size;
    std::vector<eoConstrainedScore> scores;
    std::uint64_t generation = 0;
};
