#pragma once

#include <exception>
#include <iostream>

#include "eval/eoEvalFunc.h"
#include "eval/eoEvalFuncCounter.h"

// Asked for an evaluation past the budget: a loop that meets it ends at once, the generation it
// cut short left out, so a run spends the budget exactly and keeps its last whole population.
class eoBudgetSpent : public std::exception {
  public:
    const char* what() const noexcept override { return "the evaluation budget is spent"; }
};

// Evaluates through a counter until it has counted `budget` evaluations; the next one asked for
// prints the stop notice, as a stop criterion does, and throws eoBudgetSpent.
template <class EOT>
class eoEvalBudget : public eoEvalFunc<EOT> {
  public:
    eoEvalBudget(eoEvalFuncCounter<EOT>& counted, unsigned long budget)
        : counted(counted), budget(budget) {}

    void operator()(EOT& individual) override {
        if (!individual.isInvalid()) return;
        if (counted.current() >= budget) {
            std::cout << "STOP in eoEvalBudget: Reached maximum number of evaluations ["
                      << counted.current() << '/' << budget << "]\n";
            throw eoBudgetSpent();
        }
        counted(individual);
    }

  private:
    eoEvalFuncCounter<EOT>& counted;
    unsigned long budget;
};
