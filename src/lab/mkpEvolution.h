#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/runOptions.h"
#include "core/eoConstrainedScore.h"
#include "core/eoPop.h"
#include "lab/mkpCore.h"
#include "lab/mkpHandling.h"
#include "lab/mkpRun.h"

// Draws a member of a first population, unscored.
using MkpDraw = std::function<void(Selection&)>;

// Draws and scores the members from `first` on, each counted against the budget (which leaves
// every later member at least one evaluation).
void drawMembers(const MkpDraw& draw, MkpScore& score, std::uint64_t budget, eoPop<Selection>& pop,
                 std::vector<eoConstrainedScore>& scores, std::size_t first,
                 std::uint64_t& evaluations);

// Chu and Beasley's steady-state scheme on the lab's handling, from a scored population whose
// scores[k] is member k's objective and violation, until the budget of evaluations is spent;
// with a core, mutation flips core genes only; a restart draws the members again by `draw`.
void evolveMkp(const RunOptions& options, const MkpOptions& mkp, const MkpInstance& instance,
               const MkpCore* core, const MkpDraw& draw, MkpScore& score, eoPop<Selection>& pop,
               std::vector<eoConstrainedScore>& scores, std::uint64_t& evaluations);

// `Feasible: <generation> <evaluations> <feasible share> <best feasible value or ->`.
void printFeasibleStats(const MkpInstance& instance, const eoPop<Selection>& pop,
                        std::uint64_t generation, std::uint64_t evaluations);
