// OneMax on the eo library: evolve 64-bit strings towards all ones. Shows the headers a bit-string
// GA needs, how the operators combine, how seeding the generator makes a run reproducible, and the
// parallel population evaluator. Usage: onemax [threads] (default: the hardware's threads).
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "algo/eoEasyEA.h"
#include "continue/eoCombinedContinue.h"
#include "continue/eoFitContinue.h"
#include "continue/eoGenContinue.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncPtr.h"
#include "eval/eoPopParallelEval.h"
#include "ops/eoBitMutation.h"
#include "ops/eoSGATransform.h"
#include "ops/eoUBitXover.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoSelectPerc.h"

using Individual = eoBit<double>;

constexpr unsigned length = 64;
constexpr std::uint32_t seed = 42;  // every draw comes from the global rng: same seed, same run

double ones(const Individual& individual) {
    double count = 0;
    for (bool gene : individual) count += gene;
    return count;
}

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long threads = argc > 1 ? std::strtoul(argv[1], &end, 10)
                                           : eoPopParallelEval<Individual>::hardwareThreads();
    if (argc > 2 || (end && (*end || end == argv[1])) || threads == 0 || threads > 1024) {
        std::cerr << "usage: onemax [threads], threads from 1 to 1024\n";
        return 2;
    }
    rng.setSeed(seed);

    eoEvalFuncPtr<Individual> fitness(ones);
    // Same results, evaluation count and random stream on any number of threads.
    eoPopParallelEval<Individual> evaluate(fitness, static_cast<unsigned>(threads));

    eoUniformGenerator<bool> bits;
    eoInitFixedLength<Individual> init(length, bits);
    eoPop<Individual> pop(40, init);

    eoDetTournamentSelect<Individual> tournament(3);
    eoSelectPerc<Individual> select(tournament, 1.0f);
    eoUBitXover<Individual> crossover(0.5f);
    eoBitMutation<Individual> mutation(1.0, true);  // one flip per string on average
    eoSGATransform<Individual> transform(crossover, 0.8, mutation, 0.5);
    eoGenerationalReplacement<Individual> replace;

    eoGenContinue<Individual> generationLimit(300);
    eoFitContinue<Individual> allOnes(length);
    eoCombinedContinue<Individual> stop(generationLimit);
    stop.append(allOnes);

    eoEasyEA<Individual> algorithm(stop, evaluate, select, transform, replace);
    algorithm(pop);

    std::cout << "best " << pop.bestMember().fitness() << " of " << length << " after "
              << generationLimit.current() << " generations on " << evaluate.threads()
              << " threads\n";
    return pop.bestMember().fitness() == length ? EXIT_SUCCESS : EXIT_FAILURE;
}
