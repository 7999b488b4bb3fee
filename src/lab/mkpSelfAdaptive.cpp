/*
 * Keeps a table of values and per-constraint excesses, one row per member and a last one for the
 * child, and draws all fitness anew from it. rescore fills the child's row and replaced copies it
 * over a member's, so replaced must come before another rescore overwrites that row.
 */
#include "lab/mkpSelfAdaptive.h"

#include <algorithm>

MkpSelfAdaptive::MkpSelfAdaptive(const MkpInstance& instance, eoPop<Selection>& pop)
    : instance(instance),
      m(instance.problem().constraintCount()),
      objectives(pop.size() + 1, 0.0),
      violations((pop.size() + 1) * m, 0.0),
      penalty(m) {
    for (std::size_t k = 0; k < pop.size(); ++k) measure(pop[k], k);
    // A copy of a member as the child changes no member's fitness: it moves no extreme.
    if (pop.empty()) return;
    Selection copy = pop[0];
    rescore(pop, copy);
}

void MkpSelfAdaptive::measure(const Selection& selection, std::size_t row) {
    const MkpTotals totals = instance.totals(selection);
    objectives[row] = static_cast<double>(totals.value);
    const auto& capacities = instance.problem().capacities;
    // An excess never goes below zero: a load of 90 against a capacity of 100 counts 0, a load of
    // 107 counts 7.
    for (std::size_t i = 0; i < m; ++i)
        violations[row * m + i] =
            static_cast<double>(std::max<std::int64_t>(0, totals.loads[i] - capacities[i]));
}

void MkpSelfAdaptive::rescore(eoPop<Selection>& pop, Selection& child) {
    const std::size_t childRow = objectives.size() - 1;
    measure(child, childRow);
    const std::vector<double>& fitness = penalty(objectives, violations);
    for (std::size_t k = 0; k < pop.size(); ++k) pop[k].setFitness(fitness[k]);
    child.setFitness(fitness[childRow]);
}

// Changes the table alone; the population must hold the child at the same place before the next
// rescore.
void MkpSelfAdaptive::replaced(std::size_t place) {
    const std::size_t childRow = objectives.size() - 1;
    objectives[place] = objectives[childRow];
    std::copy_n(violations.begin() + static_cast<std::ptrdiff_t>(childRow * m), m,
                violations.begin() + static_cast<std::ptrdiff_t>(place * m));
}
