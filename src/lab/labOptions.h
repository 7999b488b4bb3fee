#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/runOptions.h"
#include "lab/knapsackConstraints.h"
#include "params/eoParam.h"

class eoParser;

enum class ConstraintHandling {
    death,
    logPenalty,
    linearPenalty,
    quadraticPenalty,
    randomRepair,
    greedyRepair,
    randomDecoder,
    greedyDecoder
};

enum class StartKind { random, feasible };

// The lab's options beyond the program's fifteen.
struct LabOptions {
    ConstraintHandling handling = ConstraintHandling::death;
    double writeBackShare = 0.05;
    // Items on each side of the packing's frontier that the greedy handlings re-pack exactly.
    unsigned frontierWidth = 0;
    unsigned eliteCount = 0;
    StartKind start = StartKind::random;
    // Each generation's line also shows the evaluations so far and the best value that fitted.
    bool showCounts = false;
    // Whether any of them was given: only then does a run print its answer line.
    bool anyGiven = false;
};

class LabParameters {
  public:
    // Registers the lab's options with the parser, after the program's.
    void registerWith(eoParser& parser);
    // The values as read; throws std::invalid_argument naming an option no run can work with.
    LabOptions read(const eoParser& parser, const RunOptions& options) const;

  private:
    std::vector<std::unique_ptr<eoParam>> params;
};

bool usesRepair(ConstraintHandling handling);
bool usesDecoder(ConstraintHandling handling);
// The score of a selection for the penalty and death choices.
Scoring scoringOf(ConstraintHandling handling);
