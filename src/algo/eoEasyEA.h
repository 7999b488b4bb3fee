#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "algo/eoAlgo.h"
#include "algo/eoBreed.h"
#include "algo/eoSelectTransform.h"
#include "continue/eoContinue.h"
#include "core/eoPop.h"
#include "eval/eoEvalBudget.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoPopEvalFunc.h"
#include "eval/eoPopLoopEval.h"
#include "ops/eoTransform.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoMergeReduce.h"
#include "selection/eoNoElitism.h"
#include "selection/eoReplacement.h"
#include "selection/eoSelect.h"
#include "selection/eoSelectPerc.h"
#include "selection/eoTruncate.h"

// Generational loop: breed, evaluate, replace, then ask the criterion, at least once.
template <class EOT>
class eoEasyEA : public eoAlgo<EOT> {
  public:
    class eoDummySelect : public eoSelect<EOT> {
      public:
        void operator()(const eoPop<EOT>&, eoPop<EOT>&) override {}
    };

    class eoDummyTransform : public eoTransform<EOT> {
      public:
        void operator()(eoPop<EOT>&) override {}
    };

    class eoDummyEval : public eoEvalFunc<EOT> {
      public:
        void operator()(EOT&) override {}
    };

    eoEasyEA(eoContinue<EOT>& criterion, eoEvalFunc<EOT>& eval, eoSelect<EOT>& select,
             eoTransform<EOT>& transform, eoReplacement<EOT>& replace)
        : eoEasyEA(criterion, eval, nullptr, select, transform, replace) {}

    // The same loop with the populations evaluated by the caller's evaluator, a parallel one say.
    eoEasyEA(eoContinue<EOT>& criterion, eoPopEvalFunc<EOT>& popEval, eoSelect<EOT>& select,
             eoTransform<EOT>& transform, eoReplacement<EOT>& replace)
        : eoEasyEA(criterion, placeholderEval, &popEval, select, transform, replace) {}

    // Copies would keep referring to the original's own evaluator and breeder.
    eoEasyEA(const eoEasyEA&) = delete;
    eoEasyEA& operator=(const eoEasyEA&) = delete;

    // The initial evaluation and the criterion stay outside the guard: their exceptions are
    // the caller's own and pass unchanged. A spent budget ends the run with the last whole
    // generation.
    void operator()(eoPop<EOT>& pop) override {
        eoPop<EOT> offspring;
        eoPop<EOT> noParents;
        populationEval(noParents, pop);
        do {
            try {
                runGeneration(pop, offspring);
            } catch (const eoBudgetSpent&) {
                return;
            }
        } while (stopCriterion(pop));
    }

  private:
    // Without a population evaluator of the caller's, the own loop over the member evaluator.
    eoEasyEA(eoContinue<EOT>& criterion, eoEvalFunc<EOT>& eval, eoPopEvalFunc<EOT>* popEval,
             eoSelect<EOT>& select, eoTransform<EOT>& transform, eoReplacement<EOT>& replace)
        : stopCriterion(criterion),
          individualEval(eval),
          ownLoopEval(eval),
          populationEval(popEval ? *popEval : ownLoopEval),
          ownBreeder(select, transform),
          breeder(ownBreeder),
          ownMergeReduce(placeholderMerge, placeholderReduce),
          replacer(replace),
          transformer(transform),
          inPlaceSelect(selectionInPlace(select)) {}

    // The whole population selected anew, varied, evaluated by the own loop and then made the
    // parents: the selection can then be made into the population itself, with the same members
    // in the same order and no second population held. These very classes only, not ones made
    // from them that may work otherwise.
    eoSelectPerc<EOT>* selectionInPlace(eoSelect<EOT>& select) {
        if (typeid(select) != typeid(eoSelectPerc<EOT>)) return nullptr;
        if (typeid(replacer) != typeid(eoGenerationalReplacement<EOT>)) return nullptr;
        if (&populationEval != &ownLoopEval) return nullptr;
        return dynamic_cast<eoSelectPerc<EOT>*>(&select);
    }

    // The offspring replace the parents in the selection already; the evaluation sees no parents.
    bool breedInPlace(eoPop<EOT>& pop, eoPop<EOT>& noParents) {
        if (inPlaceSelect == nullptr || !inPlaceSelect->replaceByPicks(pop)) return false;
        try {
            transformer(pop);
            populationEval(noParents, pop);
        } catch (...) {
            // A failed generation leaves the parents, as when the offspring are bred apart.
            inPlaceSelect->restoreParents(pop);
            throw;
        }
        return true;
    }

    void runGeneration(eoPop<EOT>& pop, eoPop<EOT>& offspring) {
        try {
            const std::size_t size = pop.size();
            // The breeder always starts empty; last generation's members stay aside for reuse.
            offspring.clearKeepingStorage();
            if (!breedInPlace(pop, offspring)) {
                breeder(pop, offspring);
                populationEval(pop, offspring);
                replacer(pop, offspring);
            }
            if (pop.size() < size) throw std::runtime_error("Population shrinking!");
            if (pop.size() > size) throw std::runtime_error("Population growing!");
        } catch (const eoBudgetSpent&) {
            throw;
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string(e.what()) + " in eoEasyEA");
        }
    }

    // Never called by the run; they only complete the algorithm's set of components.
    eoDummySelect placeholderSelect;
    eoDummyTransform placeholderTransform;
    eoDummyEval placeholderEval;
    eoContinue<EOT>& stopCriterion;
    eoEvalFunc<EOT>& individualEval;
    eoPopLoopEval<EOT> ownLoopEval;
    eoPopEvalFunc<EOT>& populationEval;
    eoSelectTransform<EOT> ownBreeder;
    eoBreed<EOT>& breeder;
    eoNoElitism<EOT> placeholderMerge;
    eoTruncate<EOT> placeholderReduce;
    eoMergeReduce<EOT> ownMergeReduce;
    eoReplacement<EOT>& replacer;
    eoTransform<EOT>& transformer;
    eoSelectPerc<EOT>* inPlaceSelect;
};
