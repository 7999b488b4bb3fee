#pragma once

#include <functional>
#include <iostream>
#include <new>
#include <vector>

#include "algo/eoEasyEA.h"
#include "app/runOptions.h"
#include "continue/eoBestFitnessStat.h"
#include "continue/eoCheckPoint.h"
#include "continue/eoCombinedContinue.h"
#include "continue/eoFitContinue.h"
#include "continue/eoGenContinue.h"
#include "continue/eoIncrementor.h"
#include "continue/eoSecondMomentStats.h"
#include "continue/eoStdoutMonitor.h"
#include "continue/eoSteadyFitContinue.h"
#include "core/eoPop.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoPopEvalFunc.h"
#include "eval/forEachMember.h"
#include "ops/eo1PtBitXover.h"
#include "ops/eoBitMutation.h"
#include "ops/eoDetBitFlip.h"
#include "ops/eoMonOp.h"
#include "ops/eoNPtsBitXover.h"
#include "ops/eoPropCombinedMonOp.h"
#include "ops/eoPropCombinedQuadOp.h"
#include "ops/eoQuadOp.h"
#include "ops/eoSGATransform.h"
#include "ops/eoUBitXover.h"
#include "params/eoParam.h"
#include "params/eoValueParam.h"
#include "random/eoInit.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoReplacement.h"
#include "selection/eoSelectOne.h"
#include "selection/eoSelectPerc.h"

// The pieces of one run that the program and the programs beside it share, in the order of the
// program's output: the initial population, the operators' rate tables, one line per generation
// and the final population.

// Memory is what the size asks too much of, so the message names the option like the other
// option problems do.
template <class EOT>
eoPop<EOT> populationOf(const RunOptions& options, eoInit<EOT>& init) {
    try {
        return eoPop<EOT>(options.populationSize, init);
    } catch (const std::bad_alloc&) {
        refusePopulationTooLarge(options);
    }
}

// Evaluates every member in index order, sorts best first and prints at once: a long first
// generation must not hold back what is already known.
template <class EOT>
void evaluateAndPrint(eoEvalFunc<EOT>& eval, eoPop<EOT>& pop) {
    forEachMember(eval, pop);
    pop.sortBestFirst();
    std::cout << pop << std::flush;
}

// The program's crossover and mutation mixtures over bit strings, their rate tables printed as
// they are built; `run(crossover, mutation)` uses them while they live.
template <class EOT, class Run>
void withBitStringVariation(const RunOptions& options, Run run) {
    eo1PtBitXover<EOT> onePoint;
    float swapChance = 0.5f;
    eoUBitXover<EOT> uniform(swapChance);
    unsigned points = options.crossoverPoints;
    eoNPtsBitXover<EOT> nPoint(points);
    eoPropCombinedQuadOp<EOT> crossover(onePoint, options.onePointRate);
    crossover.addOperator(uniform, options.uniformRate, false);
    crossover.addOperator(nPoint, options.nPointRate, true);

    double bitFlipProbability = options.bitFlipProbability;
    eoBitMutation<EOT> bitMutation(bitFlipProbability, false);
    unsigned flips = 1;
    eoDetBitFlip<EOT> oneBitFlip(flips);
    eoPropCombinedMonOp<EOT> mutation(bitMutation, options.bitMutationRate);
    mutation.addOperator(oneBitFlip, options.oneBitMutationRate, true);
    run(crossover, mutation);
}

// What a program beside the program changes in a run; nothing given, the program's run.
template <class EOT>
struct RunAdditions {
    // Columns of each generation's line after the program's own.
    std::vector<const eoParam*> shown;
    // Picks the parents instead of the tournament by fitness.
    eoSelectOne<EOT>* parentSelection = nullptr;
    // Evaluates each generation instead of the member evaluator's loop.
    eoPopEvalFunc<EOT>* populationEval = nullptr;
    // Adds to the checkpoint after the generation line's monitor.
    std::function<void(eoCheckPoint<EOT>&)> extendCheckpoint;
};

// Selection first (its warning comes before the rate tables), then the variation that
// `withVariation(run)` builds, the criteria, checkpoint and monitor; runs the generations on the
// evaluated population and prints the final one, best first.
template <class EOT, class WithVariation>
void evolveAndPrint(const RunOptions& options, eoEvalFunc<EOT>& eval, eoReplacement<EOT>& replace,
                    eoPop<EOT>& pop, WithVariation withVariation,
                    const RunAdditions<EOT>& additions = {}) {
    eoDetTournamentSelect<EOT> tournament(options.tournamentSize);
    eoSelectPerc<EOT> select(additions.parentSelection ? *additions.parentSelection : tournament,
                             1.0f);
    withVariation([&](eoQuadOp<EOT>& crossover, eoMonOp<EOT>& mutation) {
        eoSGATransform<EOT> transform(crossover, options.crossoverProbability, mutation,
                                      options.mutationProbability);

        // One pass over the population per generation: the moments find the best fitness too,
        // and the criteria read it from that statistic.
        eoBestFitnessStat<EOT> best("Best ");
        eoSecondMomentStats<EOT> moments("Average & Stdev", best);

        eoGenContinue<EOT> generationLimit(options.maxGenerations);
        eoSteadyFitContinue<EOT> steadyFitness(options.minGenerations, options.steadyGenerations,
                                               best);
        eoFitContinue<EOT> targetFitness(options.targetFitness, best);
        eoCombinedContinue<EOT> stopCriteria(generationLimit);
        stopCriteria.append(steadyFitness);
        stopCriteria.append(targetFitness);

        eoCheckPoint<EOT> checkpoint(stopCriteria);
        eoValueParam<unsigned> generation(0, "Gen.", "No description", 0, false);
        eoIncrementor<unsigned> generationCounter(generation.current(), 1);
        checkpoint.append(generationCounter);
        checkpoint.append(moments);
        eoStdoutMonitor monitor(false, "\t");
        checkpoint.append(monitor);
        monitor.append(generation);
        monitor.append(best);
        monitor.append(moments);
        for (const eoParam* column : additions.shown) monitor.append(*column);
        if (additions.extendCheckpoint) additions.extendCheckpoint(checkpoint);

        if (additions.populationEval) {
            eoEasyEA<EOT> algorithm(checkpoint, *additions.populationEval, select, transform,
                                    replace);
            algorithm(pop);
        } else {
            eoEasyEA<EOT> algorithm(checkpoint, eval, select, transform, replace);
            algorithm(pop);
        }

        pop.sortBestFirst();
        std::cout << pop;
    });
}
