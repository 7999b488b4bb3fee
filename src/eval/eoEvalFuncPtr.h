/*
 * Scores an individual by calling the stored function pointer, but only while the individual is
 * invalid, so evaluating it again before it changes costs no call.
 */
#pragma once

#include "eval/eoEvalFunc.h"

// Evaluates through a plain fitness function, which is not owned.
template <class EOT, class FitT = typename EOT::Fitness, class ArgT = const EOT&>
class eoEvalFuncPtr : public eoEvalFunc<EOT> {
  public:
    using FitnessFunction = FitT (*)(ArgT);

    explicit eoEvalFuncPtr(FitnessFunction function) : fitnessFunction(function) {}

    void operator()(EOT& individual) override {
        if (!individual.isInvalid()) return;
        individual.setFitness(fitnessFunction(individual));
    }

    FitnessFunction fitnessFunction;
};
