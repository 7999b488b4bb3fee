#pragma once

#include <atomic>
#include <bit>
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
            for (std::size_t i = nextInvalid(members, 0); i < members.size();
                 i = nextInvalid(members, i + 1)) {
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
    // The first invalid member from `from` on, or the size. The flags of a few members are read
    // at once and the first invalid one found without a branch per member, which the predictor
    // cannot learn for offspring that are a random mix; read after the last evaluation, as the
    // member-by-member loop reads them.
    static std::size_t nextInvalid(const std::vector<EOT>& members, std::size_t from) {
        constexpr std::size_t window = 8;
        const std::size_t size = members.size();
        for (; from + window <= size; from += window) {
            unsigned flags = 0;
            for (std::size_t k = 0; k < window; ++k)
                flags |= unsigned(members[from + k].isInvalid()) << k;
            if (flags != 0) return from + static_cast<std::size_t>(std::countr_zero(flags));
        }
        for (; from < size; ++from)
            if (members[from].isInvalid()) return from;
        return size;
    }

    eoEvalFunc<EOT>& wrappedEval;
};
