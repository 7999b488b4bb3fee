#include "lab/runLabInstance.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/generationalRun.h"
#include "app/runInstance.h"
#include "eval/eoEvalBudget.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoRepairEval.h"
#include "eval/eoSelfAdaptivePopEval.h"
#include "lab/constraintStatistics.h"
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
#include "selection/eoConstraintJudge.h"
#include "selection/eoElitism.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoJudgedElitism.h"
#include "selection/eoJudgedSelect.h"
#include "selection/eoMergeReduce.h"
#include "selection/eoTruncate.h"

namespace {

// The generational replacement, or with an elite the best `eliteCount` parents merged into the
// offspring and the worst of them cut: the best members so far always survive.
template <class EOT, class Run>
void withReplacement(unsigned eliteCount, Run run) {
    // The two replacements differ in type and live on this stack frame, so `run` is called from
    // here and must not keep the reference it gets.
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
    // As the only entry, each operator is printed at 100 %: 100 * 1.0 / 1.0. The crossover table
    // comes out before the mutation table.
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

// The member evaluator of the generations: the counter, or the budget over it.
template <class EOT>
eoEvalFunc<EOT>& budgeted(const LabOptions& lab, eoEvalFuncCounter<EOT>& eval,
                          std::optional<eoEvalBudget<EOT>>& budget) {
    if (!lab.shared.evaluations) return eval;
    return budget.emplace(eval, *lab.shared.evaluations);
}

// The columns, and with --feasible-stats the line after each generation's.
template <class EOT>
RunAdditions<EOT> additionsFor(const LabOptions& lab, const eoEvalFuncCounter<EOT>& eval,
                               const AnswerValueColumn& feasible, FeasibleStatsLine<EOT>& stats) {
    RunAdditions<EOT> additions;
    additions.shown = countColumns(lab, eval, feasible);
    if (lab.shared.feasibleStats)
        additions.extendCheckpoint = [&stats](eoCheckPoint<EOT>& checkpoint) {
            checkpoint.append(stats.statistic());
            checkpoint.append(stats);
        };
    return additions;
}

// The generations the epsilon level's schedule spans: the limit, or fewer when the budget ends
// the run first.
std::uint64_t plannedGenerations(const RunOptions& options, const LabOptions& lab) {
    std::uint64_t generations = options.maxGenerations;
    if (lab.shared.evaluations)
        generations =
            std::min<std::uint64_t>(generations, *lab.shared.evaluations / options.populationSize);
    return generations;
}

// A selection's value and excess weight, read again from its genes: the rules, the
// self-adaptive penalty and the statistics need both, the fitness holds one number. Not an
// evaluation: nothing new is scored.
class SelectionMeasure {
  public:
    explicit SelectionMeasure(const LabInstance& instance) : instance(instance) {}

    eoConstrainedScore operator()(const Selection& selection) const {
        const KnapsackTotals totals = sums.totals(selection);
        const std::int64_t excess = std::max<std::int64_t>(0, totals.weight - instance.capacity());
        return {static_cast<double>(totals.value), static_cast<double>(excess)};
    }

  private:
    const LabInstance& instance;
    KnapsackEval sums;
};

// What the shared options change in a run over selections: the self-adaptive penalty scoring each
// generation, and a comparison rule picking the parents and keeping the elite.
class SelectionRules {
  public:
    SelectionRules(const RunOptions& options, const LabOptions& lab, const LabInstance& instance,
                   eoEvalFunc<Selection>& generationEval)
        : lab(lab),
          measure(instance),
          selfAdaptive(
              generationEval,
              [this](const Selection& selection, double* violation) {
                  const eoConstrainedScore score = measure(selection);
                  *violation = score.violation;
                  return score.objective;
              },
              1),
          judge(lab.shared.comparison, lab.shared.objectiveChance,
                plannedGenerations(options, lab)),
          judged(judge, std::cref(measure), options.tournamentSize) {}

    const SelectionMeasure& measured() const { return measure; }

    // The first population scored by the self-adaptive penalty, when it is the handling.
    void scoreStart(eoPop<Selection>& pop) {
        if (!adapts()) return;
        eoPop<Selection> noParents;
        selfAdaptive(noParents, pop);
    }

    void addTo(RunAdditions<Selection>& additions) {
        if (compares()) additions.parentSelection = &judged;
        if (adapts()) additions.populationEval = &selfAdaptive;
    }

    // `evolve(replace)` with the elite under the rule, or the program's replacement.
    template <class Evolve>
    void withRuleReplacement(Evolve evolve) {
        if (!compares() || lab.eliteCount == 0)
            return withReplacement<Selection>(lab.eliteCount, evolve);
        eoJudgedElitism<Selection> elitism(judge, std::cref(measure), lab.eliteCount);
        evolve(elitism);
    }

  private:
    bool compares() const { return lab.shared.comparison != eoComparisonRule::fitness; }
    bool adapts() const { return lab.handling == ConstraintHandling::selfAdaptivePenalty; }

    const LabOptions& lab;
    SelectionMeasure measure;
    eoSelfAdaptivePopEval<Selection> selfAdaptive;
    eoConstraintJudge judge;
    eoJudgedSelect<Selection> judged;
};

unsigned long evolveSelections(const RunOptions& options, const LabOptions& lab,
                               const LabInstance& instance, LabAnswer& answer) {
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
    std::optional<eoEvalBudget<Selection>> budget;
    eoEvalFunc<Selection>& generationEval = budgeted(lab, eval, budget);
    SelectionRules rules(options, lab, instance, generationEval);

    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Selection> randomInit(static_cast<unsigned>(instance.items().size()), bits);
    ThinnedInit thinnedInit(randomInit, randomRepair);
    eoInit<Selection>& init = lab.start == StartKind::feasible
                                  ? static_cast<eoInit<Selection>&>(thinnedInit)
                                  : randomInit;

    eoPop<Selection> pop = populationOf(options, init);
    rules.scoreStart(pop);
    evaluateAndPrint(eval, pop);
    FeasibleStatsLine<Selection> stats(std::cref(rules.measured()), eval);
    if (lab.shared.feasibleStats) stats.printStart(pop);

    const AnswerValueColumn feasible(answer);
    RunAdditions<Selection> additions = additionsFor(lab, eval, feasible, stats);
    rules.addTo(additions);
    rules.withRuleReplacement([&](eoReplacement<Selection>& replace) {
        evolveAndPrint(
            options, generationEval, replace, pop,
            [&](auto run) { withBitStringVariation<Selection>(options, run); }, additions);
    });
    return eval.current();
}

unsigned long evolveOrderings(const RunOptions& options, const LabOptions& lab,
                              const LabInstance& instance, LabAnswer& answer) {
    const bool greedy = lab.handling == ConstraintHandling::greedyDecoder;
    OrderingDecoder decoder(instance, answer,
                            greedy ? OrderingDecoder::Exchange::yes : OrderingDecoder::Exchange::no,
                            lab.frontierWidth);
    eoEvalFuncCounter<Ordering> eval(decoder, "Eval. ");
    std::optional<eoEvalBudget<Ordering>> budget;
    eoEvalFunc<Ordering>& generationEval = budgeted(lab, eval, budget);
    const auto length = static_cast<unsigned>(instance.items().size());
    eoInitPermutation<Ordering> randomInit(length);
    NearGreedyInit nearGreedyInit(instance);
    eoInit<Ordering>& init = greedy ? static_cast<eoInit<Ordering>&>(nearGreedyInit) : randomInit;

    eoPop<Ordering> pop = populationOf(options, init);
    evaluateAndPrint(eval, pop);
    // Every ordering decodes to a packing that fits, of the value its fitness holds.
    FeasibleStatsLine<Ordering> stats(
        [](const Ordering& ordering) {
            return eoConstrainedScore{ordering.fitness(), 0.0};
        },
        eval);
    if (lab.shared.feasibleStats) stats.printStart(pop);
    const AnswerValueColumn feasible(answer);
    withReplacement<Ordering>(lab.eliteCount, [&](eoReplacement<Ordering>& replace) {
        evolveAndPrint(
            options, generationEval, replace, pop, [&](auto run) { withOrderingVariation(run); },
            additionsFor(lab, eval, feasible, stats));
    });
    return eval.current();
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
    LabOptions lab = labParameters.read(*parser, options);
    lab.shared = mkpParameters.readWithoutFile(*parser);
    lab.anyGiven = lab.anyGiven || lab.shared.anyGiven;
    refuseMismatchedRules(lab, options);

    rng.setSeed(static_cast<std::uint32_t>(std::time(nullptr)));

    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    const unsigned long evaluations = usesDecoder(lab.handling)
                                          ? evolveOrderings(options, lab, instance, answer)
                                          : evolveSelections(options, lab, instance, answer);
    if (lab.anyGiven) std::cout << answer.line() << '\n';
    if (lab.shared.evaluations) std::cout << "Evaluations: " << evaluations << '\n';
}
