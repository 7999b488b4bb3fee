// The self-adaptive penalty in the MKP's steady-state scheme: after children take members' places,
// each rescoring gives what the penalty gives the population read afresh from its genes.
#include "lab/mkpSelfAdaptive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "eval/eoSelfAdaptivePenalty.h"
#include "lab/mkpHandling.h"
#include "random/eoRng.h"

namespace {

// Fills only the genes; no fitness is set here, so the scores compared later have to come from the
// class under test.
Selection selectionOf(std::initializer_list<bool> genes) {
    Selection s;
    s.assign(genes.begin(), genes.end());
    return s;
}

// The penalty's fitness of the members and then the child, from their totals.
std::vector<double> expectedFitness(const MkpInstance& instance, const eoPop<Selection>& pop,
                                    const Selection& child) {
    std::vector<double> objectives, violations;
    std::vector<const Selection*> all;
    for (const Selection& member : pop) all.push_back(&member);
    // The child goes last, so its expected score is the back of the returned vector and the
    // members keep their population indices.
    all.push_back(&child);
    for (const Selection* s : all) {
        const MkpTotals totals = instance.totals(*s);
        objectives.push_back(static_cast<double>(totals.value));
        // Violations lie flat, one selection after another with a slot per constraint. Room to
        // spare counts as 0, never as a negative: the full selection loads 15 and 13 against 8 and
        // 7, giving 7 and 6.
        for (std::size_t i = 0; i < totals.loads.size(); ++i)
            violations.push_back(static_cast<double>(
                std::max<std::int64_t>(0, totals.loads[i] - instance.problem().capacities[i])));
    }
    // A new penalty on each call carries nothing over from earlier steps.
    eoSelfAdaptivePenalty penalty(instance.problem().constraintCount());
    return penalty(objectives, violations);
}

TEST(MkpSelfAdaptive, EachChildIsScoredInThePopulationAsItStands) {
    MkpProblem problem;
    problem.values = {10, 7, 4, 9, 3};
    problem.weights = {{4, 3, 2, 5, 1}, {1, 5, 1, 2, 4}};
    problem.capacities = {8, 7};
    const MkpInstance instance(problem, {});
    eoPop<Selection> pop;
    for (auto genes : {selectionOf({1, 0, 1, 0, 0}), selectionOf({1, 1, 1, 1, 1}),
                       selectionOf({0, 1, 0, 1, 0}), selectionOf({1, 0, 0, 1, 1})})
        pop.push_back(genes);
    MkpSelfAdaptive selfAdaptive(instance, pop);
    // There is no child yet, so member 0 is passed again as a fifth selection; the loop below
    // compares just the four members.
    const std::vector<double> start = expectedFitness(instance, pop, pop[0]);
    for (std::size_t k = 0; k < pop.size(); ++k) EXPECT_DOUBLE_EQ(start[k], pop[k].fitness());

    rng.setSeed(3);
    for (int step = 0; step < 20; ++step) {
        Selection child = pop[0];
        for (std::size_t j = 0; j < child.size(); ++j) child[j] = rng.chance(0.5);
        selfAdaptive.rescore(pop, child);
        const std::vector<double> expected = expectedFitness(instance, pop, child);
        for (std::size_t k = 0; k < pop.size(); ++k)
            EXPECT_DOUBLE_EQ(expected[k], pop[k].fitness()) << "step " << step << ", member " << k;
        EXPECT_DOUBLE_EQ(expected.back(), child.fitness()) << "step " << step;
        // Places cycle 0 to 3, so the 20 steps replace each member five times, whatever the
        // child's fitness.
        const std::size_t place = static_cast<std::size_t>(step) % pop.size();
        pop[place] = child;
        // Only the place is passed, after the child is stored there. Leaving this out could keep
        // the old member in the figures behind the next rescore.
        selfAdaptive.replaced(place);
    }
}

}  // namespace
