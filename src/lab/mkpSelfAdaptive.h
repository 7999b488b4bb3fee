#pragma once

#include <cstddef>
#include <vector>

#include "core/eoPop.h"
#include "eval/eoSelfAdaptivePenalty.h"
#include "lab/mkpHandling.h"

// The self-adaptive penalty in the steady-state scheme: a child is scored in the population it
// would join, every member's fitness drawn anew from the members and the child together.
class MkpSelfAdaptive {
  public:
    // Sets the members' fitness from the population alone.
    MkpSelfAdaptive(const MkpInstance& instance, eoPop<Selection>& pop);

    // Sets the fitness of every member and of the child from their values and the violation of
    // each constraint.
    void rescore(eoPop<Selection>& pop, Selection& child);
    // The child rescored last took member `place`'s place.
    void replaced(std::size_t place);

  private:
    void measure(const Selection& selection, std::size_t row);

    const MkpInstance& instance;
    std::size_t m;
    std::vector<double> objectives;  // the members', then the child's
    std::vector<double> violations;  // row by row, as the objectives
    eoSelfAdaptivePenalty penalty;
};
