#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "eval/eoEvalFunc.h"
#include "params/eoValueParam.h"

// Counts the evaluations that really happen; being a parameter lets a monitor or parser show it.
template <class EOT>
class eoEvalFuncCounter : public eoEvalFunc<EOT>, public eoValueParam<unsigned long> {
  public:
    eoEvalFuncCounter(eoEvalFunc<EOT>& wrapped, std::string name)
        : eoValueParam<unsigned long>(0, std::move(name)), wrappedEval(wrapped) {}

    // Counted before forwarding, so an evaluation that throws has still been counted; atomically,
    // so a parallel population evaluator can share one counter between its threads.
    void operator()(EOT& individual) override {
        if (!individual.isInvalid()) return;
        std::atomic_ref<unsigned long>(current()).fetch_add(1, std::memory_order_relaxed);
        wrappedEval(individual);
    }

  private:
    eoEvalFunc<EOT>& wrappedEval;
};
