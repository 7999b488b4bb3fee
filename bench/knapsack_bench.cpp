// Costs of the hot paths of a run, from a single draw to a whole generation. The shapes follow the
// program's defaults; whole runs are compared with the benchmark kit's floor by bench/workloads.sh.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "algo/eoEasyEA.h"
#include "app/knapsackEval.h"
#include "app/knapsackProblem.h"
#include "benchInstances.h"
#include "continue/eoContinue.h"
#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/forEachMember.h"
#include "ops/eo1PtBitXover.h"
#include "ops/eoBitMutation.h"
#include "ops/eoDetBitFlip.h"
#include "ops/eoNPtsBitXover.h"
#include "ops/eoPropCombinedMonOp.h"
#include "ops/eoPropCombinedQuadOp.h"
#include "ops/eoSGATransform.h"
#include "ops/eoUBitXover.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoSelectPerc.h"

namespace {

using Individual = eoBit<double>;

// A fixed seed gives the same words on each run. DoNotOptimize keeps the otherwise unused result
// from being dropped along with the draw.
void BM_NextWord(benchmark::State& state) {
    eoRng generator(1);
    for (auto _ : state) benchmark::DoNotOptimize(generator.nextWord());
}
BENCHMARK(BM_NextWord);

void BM_Chance(benchmark::State& state) {
    eoRng generator(1);
    for (auto _ : state) benchmark::DoNotOptimize(generator.chance(0.01));
}
BENCHMARK(BM_Chance);

// The variation step's coin per pair or member, at the chance in hundredths: mostly a coin comes
// up within the next few words.
void BM_FailedCoinsBefore(benchmark::State& state) {
    eoRng generator(1);
    // The argument is in hundredths because benchmark arguments are integers: 20 becomes 0.2. The
    // threshold is computed once, outside the timed loop, so its conversion from a double is not
    // measured.
    const std::uint64_t threshold =
        eoRng::chanceThreshold(static_cast<double>(state.range(0)) / 100.0);
    for (auto _ : state) benchmark::DoNotOptimize(generator.failedCoinsBefore(10000, threshold));
    // Counts calls, not words: a call may go through several coins before it returns.
    state.SetItemsProcessed(state.iterations());
}
// The chances 0.2 and 0.6 are the mutation and crossover rates that BM_Generation uses.
BENCHMARK(BM_FailedCoinsBefore)->Arg(20)->Arg(60);

void BM_KnapsackFitness(benchmark::State& state) {
    const auto items = static_cast<unsigned>(state.range(0));
    // Must come before the timing: knapsackFitness receives the bit string alone and finds the
    // items and capacity in the globals. Share 2 puts the capacity near the weight of a random
    // string.
    loadBenchInstance(items, 2);
    const Individual individual = randomBitString<Individual>(items);
    for (auto _ : state) benchmark::DoNotOptimize(knapsackFitness(individual));
    // Counts items rather than calls, so the rates for 100, 1000 and 10000 items can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_KnapsackFitness)->Arg(100)->Arg(1000)->Arg(10000);

// The run's evaluator on the same instances, whose items all fit in 16 bits.
void BM_KnapsackEval(benchmark::State& state) {
    const auto items = static_cast<unsigned>(state.range(0));
    loadBenchInstance(items, 2);
    // Takes no arguments, so the instance has to be in the globals beforehand; keep the load above
    // it.
    const KnapsackEval eval;
    const Individual individual = randomBitString<Individual>(items);
    for (auto _ : state) benchmark::DoNotOptimize(eval.fitness(individual));
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_KnapsackEval)->Arg(100)->Arg(1000)->Arg(10000);

void BM_BitMutation(benchmark::State& state) {
    const auto items = static_cast<unsigned>(state.range(0));
    // Mutated in place, so each call continues from the previous result. No instance is loaded,
    // because no fitness is computed here.
    Individual individual = randomBitString<Individual>(items);
    eoBitMutation<Individual> mutation(0.01, false);
    for (auto _ : state) benchmark::DoNotOptimize(mutation(individual));
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_BitMutation)->Arg(100)->Arg(1000)->Arg(10000);

// Times any crossover on one pair of equal length; the extra arguments go to its constructor. The
// pair is changed in place and reused, so its strings are not drawn anew per call. An item counted
// here is one position of the pair, not one bit of each parent.
template <class Crossover, class... Args>
void crossoverBenchmark(benchmark::State& state, Args... args) {
    const auto items = static_cast<unsigned>(state.range(0));
    Individual a = randomBitString<Individual>(items);
    Individual b = randomBitString<Individual>(items);
    Crossover crossover(args...);
    for (auto _ : state) benchmark::DoNotOptimize(crossover(a, b));
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_OnePointCrossover(benchmark::State& state) {
    crossoverBenchmark<eo1PtBitXover<Individual>>(state);
}
void BM_UniformCrossover(benchmark::State& state) {
    crossoverBenchmark<eoUBitXover<Individual>>(state, 0.5f);
}
void BM_TwoPointCrossover(benchmark::State& state) {
    crossoverBenchmark<eoNPtsBitXover<Individual>>(state, 2u);
}
BENCHMARK(BM_OnePointCrossover)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_UniformCrossover)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TwoPointCrossover)->Arg(100)->Arg(1000)->Arg(10000);

// The loop always runs one generation before it asks; saying stop at once makes a call one
// generation.
struct StopAtOnce : eoContinue<Individual> {
    bool operator()(const eoPop<Individual>&) override { return false; }
};

// Whole generations with the program's default operators and rates: (population, items).
void BM_Generation(benchmark::State& state) {
    const auto members = static_cast<unsigned>(state.range(0));
    const auto items = static_cast<unsigned>(state.range(1));
    loadBenchInstance(items, 2);
    // The library may call this function several times with growing iteration counts; reseeding
    // gives each call the same starting population.
    rng.setSeed(1);

    KnapsackEval fitness;
    eoEvalFuncCounter<Individual> eval(fitness, "Eval. ");
    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Individual> init(items, bits);
    eoPop<Individual> pop(members, init);
    // The starting members need a fitness before the first selection compares them. Doing it here
    // keeps this evaluation out of the timed loop.
    forEachMember(eval, pop);

    eoDetTournamentSelect<Individual> tournament(3);
    eoSelectPerc<Individual> select(tournament, 1.0f);
    eoGenerationalReplacement<Individual> replace;
    eo1PtBitXover<Individual> onePoint;
    eoUBitXover<Individual> uniform(0.5f);
    eoNPtsBitXover<Individual> twoPoint(2u);
    // The three crossover rates, 0.8, 0.2 and 0.4, add up to 1.4, so they are shares relative to
    // each other and not probabilities as they stand.
    eoPropCombinedQuadOp<Individual> crossover(onePoint, 0.8);
    crossover.addOperator(uniform, 0.2, false);
    crossover.addOperator(twoPoint, 0.4, false);
    eoBitMutation<Individual> bitMutation(0.01, false);
    eoDetBitFlip<Individual> oneBitFlip(1u);
    eoPropCombinedMonOp<Individual> mutation(bitMutation, 0.8);
    mutation.addOperator(oneBitFlip, 0.2, false);
    // How often to vary at all is set here, 0.6 for crossover and 0.2 for mutation, apart from the
    // rates above, which choose among the operators.
    eoSGATransform<Individual> transform(crossover, 0.6, mutation, 0.2);

    StopAtOnce oneGeneration;
    // Declared last, so it is destroyed before the operators it was given.
    eoEasyEA<Individual> algorithm(oneGeneration, eval, select, transform, replace);
    // Each iteration breeds from the population the last one left, so the figure is a mean over an
    // evolving population, not over repeats of the first generation.
    for (auto _ : state) algorithm(pop);
    state.SetItemsProcessed(state.iterations() * members);
}
// Large population with short strings through to small with long ones: 1, 1 and 2 million bits per
// generation. Since the rate counts members, it is not comparable between the three.
BENCHMARK(BM_Generation)->Args({10000, 100})->Args({1000, 1000})->Args({200, 10000});

}  // namespace
