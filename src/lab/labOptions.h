#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/runOptions.h"
#include "lab/knapsackConstraints.h"
#include "params/eoParam.h"
#include "selection/eoConstraintJudge.h"

class eoParser;

enum class ConstraintHandling {
    death,
    logPenalty,
    linearPenalty,
    quadraticPenalty,
    // Farmani and Wright's: the penalty drawn from each generation's population.
    selfAdaptivePenalty,
    randomRepair,
    greedyRepair,
    randomDecoder,
    greedyDecoder
};

enum class StartKind { random, feasible };

// The options the single-constraint runs share with the MKP runs, registered with the MKP's.
struct SharedRunOptions {
    std::optional<std::uint64_t> evaluations;  // the budget; none, the program's criteria alone
    bool feasibleStats = false;
    eoComparisonRule comparison = eoComparisonRule::fitness;
    double objectiveChance = 0.45;
    bool anyGiven = false;
};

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
    SharedRunOptions shared;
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

// Refuses the shared options where a single-constraint run cannot use them.
void refuseMismatchedRules(const LabOptions& lab, const RunOptions& options);

bool usesRepair(ConstraintHandling handling);
bool usesDecoder(ConstraintHandling handling);
// The score of a selection for the penalty and death choices.
Scoring scoringOf(ConstraintHandling handling);
