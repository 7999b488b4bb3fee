#pragma once

#include <stdexcept>

#include "eval/eoEvalFunc.h"
#include "ops/eoMonOp.h"
#include "random/eoRng.h"

// Repairs a copy of the individual, scores the copy and gives the individual its fitness. The
// repaired genes are written back for a share of the evaluations: 1 always (the individual
// becomes the copy), 0 never (only the fitness is kept), in between by one coin per evaluation,
// as in the rule that writes back about 5 %. The copy is kept between calls and the coin comes
// from the one generator, so one evaluator serves one thread.
template <class EOT>
class eoRepairEval : public eoEvalFunc<EOT> {
  public:
    eoRepairEval(eoMonOp<EOT>& repair, eoEvalFunc<EOT>& score, double writeBackShare)
        : repairStep(repair), scoring(score), share(writeBackShare) {
        if (!(share >= 0.0 && share <= 1.0))
            throw std::invalid_argument("eoRepairEval: the write-back share must lie in [0, 1]");
    }

    void operator()(EOT& individual) override {
        if (!individual.isInvalid()) return;
        repaired = individual;
        repairStep(repaired);
        repaired.invalidate();
        scoring(repaired);
        if (writesBack())
            individual = repaired;
        else
            individual.setFitness(repaired.fitness());
    }

  private:
    // No coin is drawn for the shares 0 and 1, so they leave the random stream alone.
    bool writesBack() {
        if (share >= 1.0) return true;
        if (share <= 0.0) return false;
        return rng.chance(share);
    }

    eoMonOp<EOT>& repairStep;
    eoEvalFunc<EOT>& scoring;
    double share;
    EOT repaired;
};
