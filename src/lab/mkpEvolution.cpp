#include "lab/mkpEvolution.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <vector>

#include "continue/eoFeasibleStat.h"
#include "eval/eoAdaptivePenalty.h"
#include "ops/eoDetBitFlip.h"
#include "ops/eoUBitXover.h"
#include "random/eoRng.h"
#include "selection/eoConstraintComparison.h"

namespace {

bool sameGenes(const Selection& a, const Selection& b) {
    return static_cast<const std::vector<bool>&>(a) == static_cast<const std::vector<bool>&>(b);
}

class Judge {
  public:
    Judge(const MkpOptions& mkp, const std::vector<eoConstrainedScore>& first,
          std::uint64_t generations)
        : rule(mkp.comparison),
          chance(mkp.objectiveChance),
          epsilon(initialLevel(first), controlOf(generations), 2.0) {}

    // Called with the population's scores before each child; the ranking ranks them once a
    // generation, where it also chooses the survivors.
    void prepare(const eoPop<Selection>& pop, const std::vector<eoConstrainedScore>& scores,
                 std::uint64_t generation) {
        if (rule == MkpComparison::epsilon)
            epsilon.atGeneration(
                static_cast<unsigned>(std::min<std::uint64_t>(generation, UINT32_MAX)));
        if (rule == MkpComparison::ranking &&
            (position.size() != scores.size() || generation != ranked)) {
            rankPositions(scores);
            ranked = generation;
        }
        fitness.assign(pop.size(), 0.0);
        for (std::size_t k = 0; k < pop.size(); ++k) fitness[k] = pop[k].fitness();
    }

    bool ranks() const { return rule == MkpComparison::ranking; }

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
            case MkpComparison::fitness:
                return fitness[a] > fitness[b];
            case MkpComparison::feasibility:
                return eoFeasibilityRules{}(scores[a], scores[b]);
            case MkpComparison::epsilon:
                return epsilon(scores[a], scores[b]);
            case MkpComparison::ranking:
                return position[a] < position[b];
        }
        return false;
    }

    std::size_t tournament(unsigned size, const std::vector<eoConstrainedScore>& scores) const {
        const auto count = static_cast<std::uint32_t>(scores.size());
        std::size_t best = rng.indexBelow(count);
        for (unsigned drawn = 1; drawn < size; ++drawn) {
            const std::size_t contestant = rng.indexBelow(count);
            if (better(contestant, best, scores)) best = contestant;
        }
        return best;
    }

    // The member the child replaces, or the child's own index (scores.size() - 1) when it is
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

  private:
    // Takahama and Sakai's start: the violation of the member at a fifth of the population when
    // ordered by violation; the level reaches 0 at a fifth of the run.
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

    MkpComparison rule;
    double chance;
    eoEpsilonLevel epsilon;
    std::vector<std::size_t> position;
    std::uint64_t ranked = 0;
    std::vector<double> fitness;
};

bool duplicates(const std::vector<Selection>& pop, const Selection& child) {
    for (const Selection& member : pop)
        if (member.fitness() == child.fitness() && sameGenes(member, child)) return true;
    return false;
}

void keepSurvivors(Judge& judge, eoPop<Selection>& pop, std::vector<eoConstrainedScore>& scores,
                   std::vector<Selection>& offspring,
                   std::vector<eoConstrainedScore>& offspringScores) {
    std::vector<Selection> all(std::make_move_iterator(pop.begin()),
                               std::make_move_iterator(pop.end()));
    all.insert(all.end(), std::make_move_iterator(offspring.begin()),
               std::make_move_iterator(offspring.end()));
    scores.insert(scores.end(), offspringScores.begin(), offspringScores.end());
    const std::vector<std::size_t> kept = judge.survivors(scores, pop.size());
    std::vector<eoConstrainedScore> keptScores;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        pop[k] = std::move(all[kept[k]]);
        keptScores.push_back(scores[kept[k]]);
    }
    scores = std::move(keptScores);
    offspring.clear();
    offspringScores.clear();
}

// Hadj-Alouane and Bean's rule once a generation: the coefficient moves with the feasibility of
// the generation's best (by fitness), and every member's fitness follows from its score.
void adaptPenalty(eoAdaptivePenalty& adaptive, MkpScore& score, eoPop<Selection>& pop,
                  const std::vector<eoConstrainedScore>& scores) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < pop.size(); ++k)
        if (pop[k].fitness() > pop[best].fitness()) best = k;
    adaptive.recordBest(scores[best].feasible());
    score.setPenaltyCoefficient(adaptive.coefficient());
    for (std::size_t k = 0; k < pop.size(); ++k) pop[k].setFitness(score.fitnessOf(scores[k]));
}

}  // namespace

// `<generation> <evaluations> <feasible share> <best feasible value or ->`: what the fitness of a
// penalised population hides.
void printFeasibleStats(const MkpInstance& instance, const eoPop<Selection>& pop,
                        std::uint64_t generation, std::uint64_t evaluations) {
    eoFeasibleStat<Selection> stat([&](const Selection& member) {
        const MkpTotals totals = instance.totals(member);
        return eoConstrainedScore{static_cast<double>(totals.value),
                                  instance.violation(totals, MkpViolation::summed)};
    });
    stat(pop);
    std::cout << "Feasible: " << generation << ' ' << evaluations << ' ' << std::fixed
              << std::setprecision(3) << stat.feasibleShare() << ' ';
    std::cout.unsetf(std::ios::floatfield);
    std::cout << std::setprecision(6);
    if (stat.anyFeasible())
        std::cout << static_cast<std::int64_t>(stat.bestFeasible()) << '\n';
    else
        std::cout << "-\n";
}

// Chu and Beasley's scheme on the lab's handling: two tournament winners crossed uniformly, two
// genes flipped, the child scored and put in the place of the worst member unless it is worse
// or a copy of a member. Every child scored counts against the budget, copies too. A generation
// is as many children as members.
void evolveMkp(const RunOptions& options, const MkpOptions& mkp, const MkpInstance& instance,
               const MkpCore* core, MkpScore& score, eoPop<Selection>& pop,
               std::vector<eoConstrainedScore>& scores, std::uint64_t& evaluations) {
    eoUBitXover<Selection> uniform(0.5f);
    eoDetBitFlip<Selection> flipTwo(2);
    Judge judge(mkp, scores, mkp.evaluations / pop.size());
    eoAdaptivePenalty adaptive(std::max(score.penaltyCoefficient(), 1e-9), 5, 3.0, 2.0);
    std::uint64_t generation = 0;
    std::uint64_t children = 0;
    std::vector<Selection> offspring;
    std::vector<eoConstrainedScore> offspringScores;
    while (evaluations < mkp.evaluations) {
        judge.prepare(pop, scores, generation);
        Selection child = pop[judge.tournament(options.tournamentSize, scores)];
        Selection other = pop[judge.tournament(options.tournamentSize, scores)];
        uniform(child, other);
        if (core)
            flipCoreGenes(*core, child, 2);
        else
            flipTwo(child);
        child.invalidate();
        score(child);
        ++evaluations;
        ++children;
        if (judge.ranks()) {
            if (!duplicates(pop, child) && !duplicates(offspring, child)) {
                offspring.push_back(std::move(child));
                offspringScores.push_back(score.lastScore());
            }
        } else if (!duplicates(pop, child)) {
            scores.push_back(score.lastScore());
            std::size_t out = judge.loser(scores, child.fitness());
            if (out < pop.size() && mkp.swapSearch) {
                // The descent may lead the child onto a member: then it does not enter.
                evaluations += score.improveLast(child, mkp.evaluations - evaluations);
                scores.back() = score.lastScore();
                if (duplicates(pop, child)) out = pop.size();
            }
            if (out < pop.size()) {
                pop[out] = std::move(child);
                scores[out] = scores.back();
            }
            scores.pop_back();
        }
        if (children % pop.size() != 0 && evaluations < mkp.evaluations) continue;
        if (judge.ranks()) keepSurvivors(judge, pop, scores, offspring, offspringScores);
        ++generation;
        if (mkp.adaptive) adaptPenalty(adaptive, score, pop, scores);
        if (mkp.feasibleStats) printFeasibleStats(instance, pop, generation, evaluations);
    }
}
