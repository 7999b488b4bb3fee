// A population of 64 members whose fitness costs about 50 us each, evaluated by the sequential
// loop and by the parallel evaluator on 1 to 8 threads; and what handing out a batch costs, on a
// small population with a cheap fitness. Wall-clock time, since the work runs on threads the
// benchmark does not time by itself.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncPtr.h"
#include "eval/eoPopLoopEval.h"
#include "eval/eoPopParallelEval.h"

namespace {

using Bits = eoBit<double>;

constexpr unsigned populationSize = 64;
constexpr auto costPerEvaluation = std::chrono::microseconds(50);

// Busy for the whole cost, as a simulation would be, so threads gain only with free cores.
double costlyOnes(const Bits& bits) {
    const auto until = std::chrono::steady_clock::now() + costPerEvaluation;
    double ones = 0;
    while (std::chrono::steady_clock::now() < until) {
        ones = 0;
        for (bool bit : bits) ones += bit;
        benchmark::DoNotOptimize(ones);
    }
    return ones;
}

double cheapOnes(const Bits& bits) {
    double ones = 0;
    for (bool bit : bits) ones += bit;
    return ones;
}

void evaluateRepeatedly(benchmark::State& state, eoPopEvalFunc<Bits>& popEval,
                        unsigned members = populationSize) {
    eoPop<Bits> parents;
    eoPop<Bits> pop;
    for (unsigned i = 0; i < members; ++i) pop.emplace_back(100, i % 2 == 0);
    for (auto _ : state) {
        pop.invalidateAll();
        popEval(parents, pop);
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * members);
}

void BM_LoopEval(benchmark::State& state) {
    eoEvalFuncPtr<Bits> fitness(costlyOnes);
    eoPopLoopEval<Bits> loop(fitness);
    evaluateRepeatedly(state, loop);
}
BENCHMARK(BM_LoopEval)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParallelEval(benchmark::State& state) {
    eoEvalFuncPtr<Bits> fitness(costlyOnes);
    eoPopParallelEval<Bits> parallel(fitness, static_cast<unsigned>(state.range(0)));
    evaluateRepeatedly(state, parallel);
}
BENCHMARK(BM_ParallelEval)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Ten members at well under a microsecond each: the threads wait between batches instead of
// starting anew, so what remains is waking them and waiting for the last.
void BM_HandOut(benchmark::State& state) {
    eoEvalFuncPtr<Bits> fitness(cheapOnes);
    eoPopLoopEval<Bits> loop(fitness);
    eoPopParallelEval<Bits> parallel(fitness, static_cast<unsigned>(state.range(0)));
    evaluateRepeatedly(
        state, state.range(0) == 0 ? static_cast<eoPopEvalFunc<Bits>&>(loop) : parallel, 10);
}
BENCHMARK(BM_HandOut)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
