#include "app/runInstance.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/generationalRun.h"
#include "app/knapsackProblem.h"
#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "app/runOptions.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoEvalFuncPtr.h"
#include "params/eoParser.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"
#include "selection/eoGenerationalReplacement.h"

using Individual = eoBit<double>;

namespace {

// Every run writes the parser's warnings again, so they belong to the output only together with
// the help. No parser means a parameter file that every run reports.
std::unique_ptr<eoParser> parserHoldingBackWarnings(int argc, char** argv,
                                                    std::ostringstream& warnings) {
    const std::ios::iostate state = std::cout.rdstate();
    std::streambuf* const output = std::cout.rdbuf(warnings.rdbuf());
    std::unique_ptr<eoParser> parser;
    try {
        parser = std::make_unique<eoParser>(static_cast<unsigned>(argc), argv, "");
    } catch (const std::exception&) {
    }
    std::cout.rdbuf(output);
    std::cout.setstate(state);
    return parser;
}

// A pipe or a device gives its words to one reader only: an early parse would take them from the
// first run.
bool namesOneShotParameterFile(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr || argv[i][0] != '@') continue;
        std::error_code ignored;
        const auto type = std::filesystem::status(argv[i] + 1, ignored).type();
        using std::filesystem::file_type;
        if (type == file_type::fifo || type == file_type::character || type == file_type::block ||
            type == file_type::socket)
            return true;
    }
    return false;
}

}  // namespace

bool answerHelpRequest(int argc, char** argv) { return answerHelpRequestWith(argc, argv, {}); }

bool answerHelpRequestWith(int argc, char** argv, const RegisterMoreOptions& registerMore) {
    if (namesOneShotParameterFile(argc, argv)) return false;
    std::ostringstream warnings;
    const std::unique_ptr<eoParser> parser = parserHoldingBackWarnings(argc, argv, warnings);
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
        // Reached when a one-shot parameter file asks for help; the output is checked as on return.
        parser.writeHelp(std::cout);
        std::exit(confirmOutput(exitAfterRun, program, exitOutputLost));
    }
    parameters.refuseNegativeWholeNumbers();
    checkRunOptions(options);
    return options;
}

void runInstance(int argc, char** argv) {
    const unsigned chromosomeLength = itemCount;

    eoParser parser(static_cast<unsigned>(argc), argv, "");
    RunParameters parameters;
    const RunOptions options = readRunOptions(parser, parameters, {}, programName);

    rng.setSeed(static_cast<std::uint32_t>(std::time(nullptr)));

    eoEvalFuncPtr<Individual, double, const Individual&> fitness(knapsackFitness);
    eoEvalFuncCounter<Individual> eval(fitness, "Eval. ");

    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Individual> init(chromosomeLength, bits);

    eoPop<Individual> pop(options.populationSize, init);
    evaluateAndPrint(eval, pop);

    eoGenerationalReplacement<Individual> replace;
    evolveAndPrint(options, eval, replace, pop,
                   [&](auto run) { withBitStringVariation<Individual>(options, run); });
}
