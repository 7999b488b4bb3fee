#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/eoConstrainedScore.h"
#include "core/eoPop.h"
#include "random/eoRng.h"
#include "selection/eoConstraintComparison.h"

// Who is better under a run's rule: the fitness (the scalar path), Deb's feasibility rules, the
// epsilon level, or the stochastic ranking's positions.
enum class eoComparisonRule { fitness, feasibility, epsilon, ranking };

// A run's comparison rule over a population whose member k has the score scores[k]: tournaments,
// the member to replace and the survivors under it. The epsilon level starts at Takahama and
// Sakai's value, the violation of the member a fifth of the way up the first population ordered
// by violation, and reaches 0 at a fifth of the run's generations; the stochastic ranking ranks
// the population once a generation.
class eoConstraintJudge {
  public:
    eoConstraintJudge(eoComparisonRule rule, double objectiveChance, std::uint64_t generations)
        : rule(rule), chance(objectiveChance), control(controlOf(generations)) {}

    // Called with the population's scores before each pick; the first call sets the epsilon
    // level's start.
    template <class EOT>
    void prepare(const eoPop<EOT>& pop, const std::vector<eoConstrainedScore>& scores,
                 std::uint64_t generation) {
        prepared = generation;
        if (rule == eoComparisonRule::epsilon) {
            if (!epsilon) epsilon.emplace(initialLevel(scores), control, 2.0);
            epsilon->atGeneration(
                static_cast<unsigned>(std::min<std::uint64_t>(generation, UINT32_MAX)));
        }
        if (rule == eoComparisonRule::ranking &&
            (position.size() != scores.size() || generation != ranked)) {
            rankPositions(scores);
            ranked = generation;
        }
        fitness.assign(pop.size(), 0.0);
        for (std::size_t k = 0; k < pop.size(); ++k) fitness[k] = pop[k].fitness();
    }

    bool ranks() const { return rule == eoComparisonRule::ranking; }
    // The generation of the last preparation.
    std::uint64_t generation() const { return prepared; }

    // The survivors of a generation's members and children, best first, by the stochastic
    // ranking: Runarsson and Yao's (mu + lambda) step.
    std::vector<std::size_t> survivors(const std::vector<eoConstrainedScore>& all,
                                       std::size_t kept) {
        std::vector<std::size_t> order =
            eoStochasticRanking(all, chance, static_cast<unsigned>(all.size()), rng);
        order.resize(std::min(kept, order.size()));
        return order;
    }

    bool better(std::size_t a, std::size_t b, const std::vector<eoConstrainedScore>& scores) const {
        switch (rule) {
            case eoComparisonRule::fitness:
                return fitness[a] > fitness[b];
            case eoComparisonRule::feasibility:
                return eoFeasibilityRules{}(scores[a], scores[b]);
            case eoComparisonRule::epsilon:
                return (*epsilon)(scores[a], scores[b]);
            case eoComparisonRule::ranking:
                return position[a] < position[b];
        }
        return false;
    }

    // A tournament of `size` members drawn with replacement, won by the better (the first drawn
    // among equals).
    std::size_t tournament(unsigned size, const std::vector<eoConstrainedScore>& scores) const {
        return eoIndexTournament(
            scores.size(), size, [&](std::size_t a, std::size_t b) { return better(a, b, scores); },
            rng);
    }

    // The member a child replaces, or the child's own index (scores.size() - 1) when it is
    // worse than the worst member (the first of equals); a child as good takes its place, so
    // the population drifts over plateaus.
    std::size_t loser(const std::vector<eoConstrainedScore>& withChild, double childFitness) {
        fitness.push_back(childFitness);
        const std::size_t child = withChild.size() - 1;
        std::size_t worst = 0;
        for (std::size_t k = 1; k < child; ++k)
            if (better(worst, k, withChild)) worst = k;
        if (better(worst, child, withChild)) worst = child;
        fitness.pop_back();
        return worst;
    }

    // The level now in force; 0 before the first call or under another rule.
    double epsilonLevel() const { return epsilon ? epsilon->epsilon() : 0.0; }

  private:
    static double initialLevel(std::vector<eoConstrainedScore> first) {
        if (first.empty()) return 0.0;
        std::sort(first.begin(), first.end(),
                  [](const auto& a, const auto& b) { return a.violation < b.violation; });
        return first[first.size() / 5].violation;
    }
    static unsigned controlOf(std::uint64_t generations) {
        return static_cast<unsigned>(std::clamp<std::uint64_t>(generations / 5, 1, UINT32_MAX));
    }

    void rankPositions(const std::vector<eoConstrainedScore>& scores) {
        const std::vector<std::size_t> order =
            eoStochasticRanking(scores, chance, static_cast<unsigned>(scores.size()), rng);
        position.assign(scores.size(), 0);
        for (std::size_t k = 0; k < order.size(); ++k) position[order[k]] = k;
    }

    eoComparisonRule rule;
    double chance;
    unsigned control;
    std::optional<eoEpsilonLevel> epsilon;
    std::vector<std::size_t> position;
    std::uint64_t ranked = 0;
    std::uint64_t prepared = 0;
    std::vector<double> fitness;
};
