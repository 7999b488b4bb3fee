#pragma once

#include <functional>
#include <utility>

#include "eval/eoEvalFunc.h"
#include "eval/eoPenaltyShape.h"

// Fitness = objective - coefficient * shape(violation), the violation 0 when the constraint holds.
// One measuring call gives both, so that a problem can sum what they share only once.
template <class EOT>
class eoPenaltyEval : public eoEvalFunc<EOT> {
  public:
    struct Measure {
        double objective;
        double violation;
    };
    using Measurer = std::function<Measure(const EOT&)>;

    eoPenaltyEval(Measurer measure, eoPenaltyShape shape, double coefficient)
        : measurer(std::move(measure)), penaltyShape(shape), penaltyCoefficient(coefficient) {}

    void operator()(EOT& individual) override {
        if (!individual.isInvalid()) return;
        const Measure measure = measurer(individual);
        double fitness = measure.objective;
        if (measure.violation > 0.0)
            fitness -= penaltyCoefficient * eoPenaltyGrowth(penaltyShape, measure.violation);
        individual.setFitness(static_cast<typename EOT::Fitness>(fitness));
    }

  private:
    Measurer measurer;
    eoPenaltyShape penaltyShape;
    double penaltyCoefficient;
};
