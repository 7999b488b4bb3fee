#pragma once

#include <cstdint>
#include <vector>

#include "app/runOptions.h"
#include "core/eoConstrainedScore.h"
#include "core/eoPop.h"
#include "lab/mkpCore.h"
#include "lab/mkpHandling.h"
#include "lab/mkpRun.h"

// Chu and Beasley's steady-state scheme on the lab's handling, from a scored population whose
// scores[k] is member k's objective and violation, until the budget of evaluations is spent;
// with a core, mutation flips core genes only.
void evolveMkp(const RunOptions& options, const MkpOptions& mkp, const MkpInstance& instance,
               const MkpCore* core, MkpScore& score, eoPop<Selection>& pop,
               std::vector<eoConstrainedScore>& scores, std::uint64_t& evaluations);

// `Feasible: <generation> <evaluations> <feasible share> <best feasible value or ->`.
void printFeasibleStats(const MkpInstance& instance, const eoPop<Selection>& pop,
                        std::uint64_t generation, std::uint64_t evaluations);
