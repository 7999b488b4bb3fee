#pragma once

#include "core/eoPop.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoPopEvalFunc.h"
#include "eval/forEachMember.h"

// Evaluates the offspring member by member; the parents are never looked at.
template <class EOT>
class eoPopLoopEval : public eoPopEvalFunc<EOT> {
  public:
    // The member evaluator may still be under construction here, as a loop's own one is.
    explicit eoPopLoopEval(eoEvalFunc<EOT>& eval) : memberEval(eval) {}

    // A counter counts the whole loop at once, with the same result.
    void operator()(eoPop<EOT>&, eoPop<EOT>& offspring) override {
        if (auto* counter = eoEvalFuncCounter<EOT>::exactly(memberEval))
            counter->evaluateInvalid(offspring);
        else
            forEachMember<EOT>(memberEval, offspring);
    }

  private:
    eoEvalFunc<EOT>& memberEval;
};
