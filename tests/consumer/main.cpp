// Uses the library as an outside project would: headers, the compiled part, the threads.
#include <iostream>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncPtr.h"
#include "eval/eoPopParallelEval.h"
#include "params/eoParser.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"

#if __has_include("app/knapsackProblem.h")
#error "the program's own headers are on the library's include path"
#endif

using Bits = eoBit<double>;

double ones(const Bits& bits) {
    double count = 0;
    for (bool bit : bits) count += bit;
    return count;
}

int main(int argc, char** argv) {
    eoParser parser(static_cast<unsigned>(argc), argv);
    // Seeded before the population is built, so that the 8 strings of 16 bits are the same in
    // every run.
    rng.setSeed(7);
    eoUniformGenerator<bool> coin;
    eoInitFixedLength<Bits> init(16, coin);
    eoPop<Bits> pop(8, init);
    eoEvalFuncPtr<Bits> fitness(ones);
    eoPopParallelEval<Bits> evaluate(fitness, 2);
    evaluate(pop, pop);
    // Exit status 1 reports a member left without a fitness or with one that differs from a fresh
    // count. Validity is asked first, so fitness() is read only from an evaluated member.
    for (const Bits& member : pop)
        if (member.isInvalid() || member.fitness() != ones(member)) return 1;
    std::cout << pop;
    return 0;
}
