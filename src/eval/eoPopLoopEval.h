#pragma once

#include "core/eoPop.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoPopEvalFunc.h"
#include "eval/forEachMember.h"

// Evaluates the offspring member by member; the parents are never looked at.
template <class EOT>
class eoPopLoopEval : public eoPopEvalFunc<EOT> {
  public:
    explicit eoPopLoopEval(eoEvalFunc<EOT>& eval) : memberEval(eval) {}

    void operator()(eoPop<EOT>&, eoPop<EOT>& offspring) override {
        forEachMember<EOT>(memberEval, offspring);
    }

  private:
    eoEvalFunc<EOT>& memberEval;
};
