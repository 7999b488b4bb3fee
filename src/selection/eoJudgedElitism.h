#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "core/eoConstrainedScore.h"
#include "core/eoPop.h"
#include "selection/eoConstraintJudge.h"
#include "selection/eoReplacement.h"

// The elite under a comparison rule: the `eliteCount` best parents join the offspring and the
// as many worst of them all leave, best and worst as the judge orders them in the generation it
// last prepared (the stochastic ranking ranks the parents and the merged population anew).
template <class EOT>
class eoJudgedElitism : public eoReplacement<EOT> {
  public:
    using Measure = std::function<eoConstrainedScore(const EOT&)>;

    eoJudgedElitism(eoConstraintJudge& judge, Measure measure, unsigned eliteCount)
        : judge(judge), measure(std::move(measure)), eliteCount(eliteCount) {}

    void operator()(eoPop<EOT>& parents, eoPop<EOT>& offspring) override {
        const std::size_t size = parents.size();
        const std::size_t elite = std::min<std::size_t>(eliteCount, size);
        const std::vector<std::size_t> bestParents = ordered(parents);
        for (std::size_t k = 0; k < elite; ++k) offspring.push_back(parents[bestParents[k]]);
        const std::vector<std::size_t> bestOfAll = ordered(offspring);
        eoPop<EOT> next;
        for (std::size_t k = 0; k < std::min(size, bestOfAll.size()); ++k)
            next.push_back(std::move(offspring[bestOfAll[k]]));
        parents.swapMembers(next);
    }

  private:
    // The indices of the members, best first; equals keep their order.
    std::vector<std::size_t> ordered(const eoPop<EOT>& pop) {
        scores.resize(pop.size());
        for (std::size_t k = 0; k < pop.size(); ++k) scores[k] = measure(pop[k]);
        judge.prepare(pop, scores, judge.generation());
        std::vector<std::size_t> order(pop.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return judge.better(a, b, scores); });
        return order;
    }

    eoConstraintJudge& judge;
    Measure measure;
    unsigned eliteCount;
    std::vector<eoConstrainedScore> scores;
};
