#include "lab/runLabInstance.h"

#include <cstdint>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/generationalRun.h"
#include "app/runInstance.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoRepairEval.h"
#include "lab/knapsackConstraints.h"
#include "lab/labOptions.h"
#include "lab/mkpRun.h"
#include "ops/eoInsertionMutation.h"
#include "ops/eoOrderXover.h"
#include "params/eoParser.h"
#include "random/eoInitFixedLength.h"
#include "random/eoInitPermutation.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"
#include "selection/eoElitism.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoMergeReduce.h"
#include "selection/eoTruncate.h"

namespace {

// The generational replacement, or with an elite the best `eliteCount` parents merged into the
// offspring and the worst of them cut: the best members so far always survive.
template <class EOT, class Run>
void withReplacement(unsigned eliteCount, Run run) {
    if (eliteCount == 0) {
        eoGenerationalReplacement<EOT> generational;
        return run(generational);
    }
    eoElitism<EOT> elite(eliteCount, false);
    eoTruncate<EOT> truncate;
    eoMergeReduce<EOT> elitist(elite, truncate);
    run(elitist);
}

// Orderings: order crossover and insertion mutation, each alone in its mixture, so the rate tables
// keep their form. Insertion moves one item and keeps the others' order: an item moved ahead of
// the break is packed and only the items about the break give way, where a swap would also push a
// random packed item out.
template <class Run>
void withOrderingVariation(Run run) {
    eoOrderXover<Ordering> order;
    eoPropCombinedQuadOp<Ordering> crossover(order, 1.0);
    crossover.printRates(std::cout);
    eoInsertionMutation<Ordering> insertion;
    eoPropCombinedMonOp<Ordering> mutation(insertion, 1.0);
    mutation.printRates(std::cout);
    run(crossover, mutation);
}

// The answer's value so far as a column of the generation lines: `none` until a selection fits.
class AnswerValueColumn : public eoParam {
  public:
    explicit AnswerValueColumn(const LabAnswer& answer)
        : eoParam("Feasible ", "none", "No description", 0, false), answer(answer) {}
    std::string toText() const override {
        return answer.found() ? std::to_string(answer.value()) : "none";
    }
    void fromText(const std::string&) override {}

  private:
    const LabAnswer& answer;
};

// With -I the evaluations so far and the best value that fitted follow the program's columns.
std::vector<const eoParam*> countColumns(const LabOptions& lab, const eoParam& evaluations,
                                         const AnswerValueColumn& feasible) {
    if (!lab.showCounts) return {};
    return {&evaluations, &feasible};
}

void evolveSelections(const RunOptions& options, const LabOptions& lab, const LabInstance& instance,
                      LabAnswer& answer) {
    SelectionScore score(instance, answer, scoringOf(lab.handling));
    RandomRepair randomRepair(instance);
    GreedyRepair greedyRepair(instance, lab.frontierWidth);
    const bool repairs = usesRepair(lab.handling);
    eoMonOp<Selection>& repair = lab.handling == ConstraintHandling::greedyRepair
                                     ? static_cast<eoMonOp<Selection>&>(greedyRepair)
                                     : randomRepair;
    eoRepairEval<Selection> repaired(repair, score, lab.writeBackShare);
    eoEvalFuncCounter<Selection> eval(
        repairs ? static_cast<eoEvalFunc<Selection>&>(repaired) : score, "Eval. ");

    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Selection> randomInit(static_cast<unsigned>(instance.items().size()), bits);
    ThinnedInit thinnedInit(randomInit, randomRepair);
    eoInit<Selection>& init = lab.start == StartKind::feasible
                                  ? static_cast<eoInit<Selection>&>(thinnedInit)
                                  : randomInit;

    eoPop<Selection> pop = populationOf(options, init);
    evaluateAndPrint(eval, pop);
    const AnswerValueColumn feasible(answer);
    withReplacement<Selection>(lab.eliteCount, [&](eoReplacement<Selection>& replace) {
        evolveAndPrint(
            options, eval, replace, pop,
            [&](auto run) { withBitStringVariation<Selection>(options, run); },
            countColumns(lab, eval, feasible));
    });
}

void evolveOrderings(const RunOptions& options, const LabOptions& lab, const LabInstance& instance,
                     LabAnswer& answer) {
    const bool greedy = lab.handling == ConstraintHandling::greedyDecoder;
    OrderingDecoder decoder(instance, answer,
                            greedy ? OrderingDecoder::Exchange::yes : OrderingDecoder::Exchange::no,
                            lab.frontierWidth);
    eoEvalFuncCounter<Ordering> eval(decoder, "Eval. ");
    const auto length = static_cast<unsigned>(instance.items().size());
    eoInitPermutation<Ordering> randomInit(length);
    NearGreedyInit nearGreedyInit(instance);
    eoInit<Ordering>& init = greedy ? static_cast<eoInit<Ordering>&>(nearGreedyInit) : randomInit;

    eoPop<Ordering> pop = populationOf(options, init);
    evaluateAndPrint(eval, pop);
    const AnswerValueColumn feasible(answer);
    withReplacement<Ordering>(lab.eliteCount, [&](eoReplacement<Ordering>& replace) {
        evolveAndPrint(
            options, eval, replace, pop, [&](auto run) { withOrderingVariation(run); },
            countColumns(lab, eval, feasible));
    });
}

}  // namespace

bool answerLabHelpRequest(const CommandLine& commandLine) {
    LabParameters lab;
    MkpParameters mkp;
    return answerHelpRequestWith(commandLine, [&](eoParser& parser) {
        lab.registerWith(parser);
        mkp.registerWith(parser);
    });
}

void runLabInstance(const CommandLine& commandLine) {
    const std::unique_ptr<eoParser> parser = commandLine.parser();
    RunParameters parameters(OptionReading::whole);
    LabParameters labParameters;
    MkpParameters mkpParameters;
    const RunOptions options = readRunOptions(
        *parser, parameters,
        [&](eoParser& p) {
            labParameters.registerWith(p);
            mkpParameters.registerWith(p);
        },
        labProgramName);
    const LabOptions lab = labParameters.read(*parser, options);
    mkpParameters.refuseWithoutFile(*parser);

    rng.setSeed(static_cast<std::uint32_t>(std::time(nullptr)));

    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    if (usesDecoder(lab.handling))
        evolveOrderings(options, lab, instance, answer);
    else
        evolveSelections(options, lab, instance, answer);
    if (lab.anyGiven) std::cout << answer.line() << '\n';
}
