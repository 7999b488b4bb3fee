#include "lab/mkpEvolution.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "continue/eoFeasibleStat.h"
#include "eval/eoAdaptivePenalty.h"
#include "lab/constraintStatistics.h"
#include "lab/mkpSelfAdaptive.h"
#include "ops/eoDetBitFlip.h"
#include "ops/eoUBitXover.h"
#include "random/eoRng.h"
#include "selection/eoConstraintJudge.h"

namespace {

bool sameGenes(const Selection& a, const Selection& b) {
    return static_cast<const std::vector<bool>&>(a) == static_cast<const std::vector<bool>&>(b);
}

bool duplicates(const std::vector<Selection>& pop, const Selection& child) {
    for (const Selection& member : pop)
        if (member.fitness() == child.fitness() && sameGenes(member, child)) return true;
    return false;
}

void keepSurvivors(eoConstraintJudge& judge, eoPop<Selection>& pop,
                   std::vector<eoConstrainedScore>& scores, std::vector<Selection>& offspring,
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
    printFeasibleLine(stat, generation, evaluations);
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
    eoConstraintJudge judge(mkp.comparison, mkp.objectiveChance, mkp.evaluations / pop.size());
    eoAdaptivePenalty adaptive(std::max(score.penaltyCoefficient(), 1e-9), 5, 3.0, 2.0);
    std::uint64_t generation = 0;
    std::uint64_t children = 0;
    std::vector<Selection> offspring;
    std::vector<eoConstrainedScore> offspringScores;
    std::optional<MkpSelfAdaptive> selfAdaptive;
    if (mkp.selfAdaptive) selfAdaptive.emplace(instance, pop);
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
        if (selfAdaptive) {
            selfAdaptive->rescore(pop, child);
            judge.prepare(pop, scores, generation);
        }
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
                if (selfAdaptive) selfAdaptive->replaced(out);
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
