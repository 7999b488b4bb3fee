#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "core/eoPop.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoPopEvalFunc.h"
#include "eval/eoSelfAdaptivePenalty.h"
#include "eval/forEachMember.h"

// A generation scored by the self-adaptive penalty: the offspring are evaluated by the member
// evaluator (which counts them and sees each), then the parents and offspring together are
// measured and every member's fitness drawn from that population, so that an elite kept from the
// parents compares with the offspring on one scale. A measure gives a member's objective and
// writes its violation of each of the m constraints.
template <class EOT>
class eoSelfAdaptivePopEval : public eoPopEvalFunc<EOT> {
  public:
    using Measure = std::function<double(const EOT&, double* violations)>;

    eoSelfAdaptivePopEval(eoEvalFunc<EOT>& eval, Measure measure, std::size_t constraints)
        : memberEval(eval), measure(std::move(measure)), m(constraints), penalty(constraints) {}

    void operator()(eoPop<EOT>& parents, eoPop<EOT>& offspring) override {
        forEachMember<EOT>(memberEval, offspring);
        objectives.clear();
        violations.assign((parents.size() + offspring.size()) * m, 0.0);
        for (eoPop<EOT>* pop : {&parents, &offspring})
            for (const EOT& member : *pop)
                objectives.push_back(measure(member, violations.data() + objectives.size() * m));
        const std::vector<double>& fitness = penalty(objectives, violations);
        std::size_t k = 0;
        for (eoPop<EOT>* pop : {&parents, &offspring})
            for (EOT& member : *pop) member.setFitness(fitness[k++]);
    }

  private:
    eoEvalFunc<EOT>& memberEval;
    Measure measure;
    std::size_t m;
    eoSelfAdaptivePenalty penalty;
    std::vector<double> objectives;
    std::vector<double> violations;
};
