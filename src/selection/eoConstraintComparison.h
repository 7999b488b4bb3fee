#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/eoConstrainedScore.h"
#include "random/eoRng.h"

// Comparison-based constraint handling: selection asks which of two individuals is better by
// their objective and violation instead of reading one penalised fitness.

// Deb's feasibility rules: of two feasible, the higher objective; a feasible one beats an
// infeasible one; of two infeasible, the smaller violation.
struct eoFeasibilityRules {
    bool operator()(const eoConstrainedScore& a, const eoConstrainedScore& b) const {
        if (a.feasible() && b.feasible()) return a.objective > b.objective;
        if (a.feasible() != b.feasible()) return a.feasible();
        return a.violation < b.violation;
    }
};

// Takahama and Sakai's epsilon-level comparison: violations up to epsilon count as none, so the
// objective decides between two such (or two equally violating) individuals, the smaller
// violation otherwise. Epsilon follows their schedule eps0 (1 - t/Tc)^cp up to generation Tc, 0
// from then on.
class eoEpsilonLevel {
  public:
    eoEpsilonLevel(double initial, unsigned controlGenerations, double exponent)
        : initial(initial), control(controlGenerations), exponent(exponent), level(initial) {
        if (!(initial >= 0.0) || !(exponent > 0.0))
            throw std::invalid_argument("eoEpsilonLevel: the level and the exponent are positive");
    }

    void atGeneration(unsigned generation) {
        level = generation >= control
                    ? 0.0
                    : initial * std::pow(1.0 - static_cast<double>(generation) / control, exponent);
    }
    double epsilon() const { return level; }

    bool operator()(const eoConstrainedScore& a, const eoConstrainedScore& b) const {
        const bool within = a.violation <= level && b.violation <= level;
        if (within || a.violation == b.violation) return a.objective > b.objective;
        return a.violation < b.violation;
    }

  private:
    double initial;
    unsigned control;
    double exponent;
    double level;
};

// Runarsson and Yao's stochastic ranking: bubble-sort sweeps over the indices, each adjacent
// pair ordered by objective when both are feasible or, with probability `objectiveChance`, even
// when not, and by violation otherwise; at most `sweeps` sweeps, ending early after one without a
// swap. Best first.
inline std::vector<std::size_t> eoStochasticRanking(const std::vector<eoConstrainedScore>& scores,
                                                    double objectiveChance, unsigned sweeps,
                                                    eoRng& generator) {
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (unsigned sweep = 0; sweep < sweeps; ++sweep) {
        bool swapped = false;
        for (std::size_t k = 0; k + 1 < order.size(); ++k) {
            const eoConstrainedScore& a = scores[order[k]];
            const eoConstrainedScore& b = scores[order[k + 1]];
            const bool byObjective =
                (a.feasible() && b.feasible()) || generator.chance(objectiveChance);
            if (byObjective ? a.objective < b.objective : a.violation > b.violation) {
                std::swap(order[k], order[k + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    return order;
}

// A tournament of `size` indices below `count` drawn with replacement, won by the one
// `betterIndex(a, b)` prefers (the first drawn among equals).
template <class BetterIndex>
std::size_t eoIndexTournament(std::size_t count, unsigned size, const BetterIndex& betterIndex,
                              eoRng& generator) {
    const auto below = static_cast<std::uint32_t>(count);
    std::size_t best = generator.indexBelow(below);
    for (unsigned drawn = 1; drawn < size; ++drawn) {
        const std::size_t contestant = generator.indexBelow(below);
        if (betterIndex(contestant, best)) best = contestant;
    }
    return best;
}

// The tournament over scores, won by the one `better` prefers.
template <class Better>
std::size_t eoComparisonTournament(const std::vector<eoConstrainedScore>& scores, unsigned size,
                                   const Better& better, eoRng& generator) {
    if (scores.empty()) throw std::out_of_range("eoComparisonTournament: empty population");
    return eoIndexTournament(
        scores.size(), size,
        [&](std::size_t a, std::size_t b) { return better(scores[a], scores[b]); }, generator);
}

// The index no other beats under `better` (the last such in index order).
template <class Better>
std::size_t eoWorstUnder(const std::vector<eoConstrainedScore>& scores, const Better& better) {
    std::size_t worst = 0;
    for (std::size_t k = 1; k < scores.size(); ++k)
        if (!better(scores[k], scores[worst])) worst = k;
    return worst;
}
