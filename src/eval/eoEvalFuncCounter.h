#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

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
        addEvaluations(1);
        wrappedEval(individual);
    }

    // This very class, not one made from it that may count otherwise: a population evaluator may
    // then evaluate through `countedEval` and add the batch's count once, instead of an atomic
    // add per member.
    static eoEvalFuncCounter* exactly(eoEvalFunc<EOT>& eval) {
        if (typeid(eval) != typeid(eoEvalFuncCounter)) return nullptr;
        return dynamic_cast<eoEvalFuncCounter*>(&eval);
    }

    eoEvalFunc<EOT>& countedEval() const { return wrappedEval; }

    void addEvaluations(unsigned long evaluations) {
        std::atomic_ref<unsigned long>(current()).fetch_add(evaluations, std::memory_order_relaxed);
    }

    // The members one by one in index order, as this evaluator called on each would, the size read
    // again before each; the count is added when the loop ends, a member that throws included.
    void evaluateInvalid(std::vector<EOT>& members) {
        unsigned long evaluated = 0;
        try {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (!members[i].isInvalid()) continue;
                ++evaluated;
                wrappedEval(members[i]);
            }
        } catch (...) {
            addEvaluations(evaluated);
            throw;
        }
        addEvaluations(evaluated);
    }

  private:
    eoEvalFunc<EOT>& wrappedEval;
};
