/*
 * Sets up and performs one genetic algorithm run on the loaded instance, and answers a request for
 * help before any run starts. Both paths build a parser, register the options with it and only
 * then ask whether help is wanted. A run goes on to check the values, seed the generator, build
 * and evaluate a population, and evolve it.
 */
#include "app/runInstance.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

#include "app/commandLine.h"
#include "app/generationalRun.h"
#include "app/knapsackEval.h"
#include "app/knapsackProblem.h"
#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "app/runOptions.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncCounter.h"
#include "params/eoParser.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"
#include "selection/eoGenerationalReplacement.h"

using Individual = eoBit<double>;

namespace {

// Every run writes the parser's warnings again, so they belong to the output only together with
// the help. No parser means a parameter file that every run reports.
std::unique_ptr<eoParser> parserHoldingBackWarnings(const CommandLine& commandLine,
                                                    std::ostringstream& warnings) {
    // Exchanging the buffer clears the stream's state, so an earlier write failure would be
    // forgotten unless it is saved here and set again below.
    const std::ios::iostate state = std::cout.rdstate();
    std::streambuf* const output = std::cout.rdbuf(warnings.rdbuf());
    std::unique_ptr<eoParser> parser;
    try {
        // A failed parse is swallowed so that control still reaches the line that gives std::cout
        // its own buffer back.
        parser = commandLine.parser();
    } catch (const std::exception&) {
    }
    std::cout.rdbuf(output);
    std::cout.setstate(state);
    return parser;
}

}  // namespace

bool answerHelpRequest(const CommandLine& commandLine) {
    return answerHelpRequestWith(commandLine, {});
}

bool answerHelpRequestWith(const CommandLine& commandLine,
                           const RegisterMoreOptions& registerMore) {
    std::ostringstream warnings;
    const std::unique_ptr<eoParser> parser = parserHoldingBackWarnings(commandLine, warnings);
    if (!parser) return false;
    RunParameters parameters;
    parameters.registerWith(*parser);
    if (registerMore) registerMore(*parser);
    if (!parser->helpWanted()) return false;
    std::cout << warnings.str();
    parser->writeHelp(std::cout);
    return true;
}

RunOptions readRunOptions(eoParser& parser, RunParameters& parameters,
                          const RegisterMoreOptions& registerMore, const char* program) {
    const RunOptions options = parameters.registerWith(parser);
    if (registerMore) registerMore(parser);
    if (parser.helpWanted()) {
        // Reached only by a caller that did not answer help first; the output is checked as on
        // return.
        parser.writeHelp(std::cout);
        std::exit(confirmOutput(exitAfterRun, program, exitOutputLost));
    }
    // Misread text is refused first: checkRunOptions sees only the resulting numbers, and a
    // default kept in place of unreadable text would pass it.
    parameters.refuseMisreadValues();
    checkRunOptions(options);
    return options;
}

void runInstance(const CommandLine& commandLine) {
    const unsigned chromosomeLength = itemCount;

    // Parsed afresh for this run; what this or readRunOptions throws reaches runAllInstances,
    // which prints it.
    const std::unique_ptr<eoParser> parser = commandLine.parser();
    RunParameters parameters;
    const RunOptions options = readRunOptions(*parser, parameters, {}, programName);

    rng.setSeed(static_cast<std::uint32_t>(std::time(nullptr)));

    // Made anew in each run, because the evaluator may copy the items of the instance loaded at
    // this moment.
    KnapsackEval fitness;
    eoEvalFuncCounter<Individual> eval(fitness, "Eval. ");

    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Individual> init(chromosomeLength, bits);

    eoPop<Individual> pop = populationOf(options, init);
    evaluateAndPrint(eval, pop);

    eoGenerationalReplacement<Individual> replace;
    evolveAndPrint(options, eval, replace, pop,
                   [&](auto run) { withBitStringVariation<Individual>(options, run); });
}
