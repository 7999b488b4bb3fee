#include "app/runInstance.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

#include "algo/eoEasyEA.h"
#include "app/commandLine.h"
#include "app/knapsackProblem.h"
#include "app/programIo.h"
#include "app/runAllInstances.h"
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
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoEvalFuncPtr.h"
#include "eval/forEachMember.h"
#include "ops/eo1PtBitXover.h"
#include "ops/eoBitMutation.h"
#include "ops/eoDetBitFlip.h"
#include "ops/eoNPtsBitXover.h"
#include "ops/eoPropCombinedMonOp.h"
#include "ops/eoPropCombinedQuadOp.h"
#include "ops/eoSGATransform.h"
#include "ops/eoUBitXover.h"
#include "params/eoParser.h"
#include "params/eoValueParam.h"
#include "random/eoInit.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoSelectPerc.h"

using Individual = eoBit<double>;

namespace {

// Every run writes the parser's warnings again, so they belong to the output only together with
// the help. No parser means a parameter file that every run reports.
std::unique_ptr<eoParser> parserHoldingBackWarnings(const CommandLine& commandLine,
                                                    std::ostringstream& warnings) {
    const std::ios::iostate state = std::cout.rdstate();
    std::streambuf* const output = std::cout.rdbuf(warnings.rdbuf());
    std::unique_ptr<eoParser> parser;
    try {
        parser = commandLine.parser();
    } catch (const std::exception&) {
    }
    std::cout.rdbuf(output);
    std::cout.setstate(state);
    return parser;
}

// Memory is what the size asks too much of, so the message names the option like the other
// option problems do.
eoPop<Individual> populationOf(const RunOptions& options, eoInit<Individual>& init) {
    try {
        return eoPop<Individual>(options.populationSize, init);
    } catch (const std::bad_alloc&) {
        refusePopulationTooLarge(options);
    }
}

}  // namespace

bool answerHelpRequest(const CommandLine& commandLine) {
    std::ostringstream warnings;
    const std::unique_ptr<eoParser> parser = parserHoldingBackWarnings(commandLine, warnings);
    if (!parser) return false;
    RunParameters parameters;
    parameters.registerWith(*parser);
    if (!parser->helpWanted()) return false;
    std::cout << warnings.str();
    parser->writeHelp(std::cout);
    return true;
}

void runInstance(const CommandLine& commandLine) {
    const unsigned chromosomeLength = itemCount;

    const std::unique_ptr<eoParser> parser = commandLine.parser();
    RunParameters parameters;
    const RunOptions options = parameters.registerWith(*parser);
    if (parser->helpWanted()) {
        // Reached only by a caller that did not answer help first; the output is checked as on
        // return.
        parser->writeHelp(std::cout);
        std::exit(confirmOutput(exitAfterRun, programName, exitOutputLost));
    }
    parameters.refuseNegativeWholeNumbers();
    checkRunOptions(options);

    rng.setSeed(static_cast<std::uint32_t>(std::time(nullptr)));

    eoEvalFuncPtr<Individual, double, const Individual&> fitness(knapsackFitness);
    eoEvalFuncCounter<Individual> eval(fitness, "Eval. ");

    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Individual> init(chromosomeLength, bits);

    eoPop<Individual> pop = populationOf(options, init);
    forEachMember(eval, pop);
    pop.sortBestFirst();
    // A long first generation must not hold back what is already known.
    std::cout << pop << std::flush;

    eoDetTournamentSelect<Individual> tournament(options.tournamentSize);
    eoSelectPerc<Individual> select(tournament, 1.0f);
    eoGenerationalReplacement<Individual> replace;

    eo1PtBitXover<Individual> onePoint;
    float swapChance = 0.5f;
    eoUBitXover<Individual> uniform(swapChance);
    unsigned points = options.crossoverPoints;
    eoNPtsBitXover<Individual> nPoint(points);
    eoPropCombinedQuadOp<Individual> crossover(onePoint, options.onePointRate);
    crossover.addOperator(uniform, options.uniformRate, false);
    crossover.addOperator(nPoint, options.nPointRate, true);

    double bitFlipProbability = options.bitFlipProbability;
    eoBitMutation<Individual> bitMutation(bitFlipProbability, false);
    unsigned flips = 1;
    eoDetBitFlip<Individual> oneBitFlip(flips);
    eoPropCombinedMonOp<Individual> mutation(bitMutation, options.bitMutationRate);
    mutation.addOperator(oneBitFlip, options.oneBitMutationRate, true);

    eoSGATransform<Individual> transform(crossover, options.crossoverProbability, mutation,
                                         options.mutationProbability);

    // One pass over the population per generation: the moments find the best fitness too, and
    // the criteria read it from that statistic.
    eoBestFitnessStat<Individual> best("Best ");
    eoSecondMomentStats<Individual> moments("Average & Stdev", best);

    eoGenContinue<Individual> generationLimit(options.maxGenerations);
    eoSteadyFitContinue<Individual> steadyFitness(options.minGenerations, options.steadyGenerations,
                                                  best);
    eoFitContinue<Individual> targetFitness(options.targetFitness, best);
    eoCombinedContinue<Individual> stopCriteria(generationLimit);
    stopCriteria.append(steadyFitness);
    stopCriteria.append(targetFitness);

    eoCheckPoint<Individual> checkpoint(stopCriteria);
    eoValueParam<unsigned> generation(0, "Gen.", "No description", 0, false);
    eoIncrementor<unsigned> generationCounter(generation.current(), 1);
    checkpoint.append(generationCounter);
    checkpoint.append(moments);
    eoStdoutMonitor monitor(false, "\t");
    checkpoint.append(monitor);
    monitor.append(generation);
    monitor.append(best);
    monitor.append(moments);

    eoEasyEA<Individual> algorithm(checkpoint, eval, select, transform, replace);
    algorithm(pop);

    pop.sortBestFirst();
    std::cout << pop;
}
