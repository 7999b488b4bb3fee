// What knapsack-lab's evaluations cost against the program's plain one, on a tight instance (the
// capacity a twentieth of the total weight, so a random string is far overweight and every repair
// and decoding has work). The order of the items by value per weight is made once per instance,
// outside the timed loops, as in a run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/knapsackProblem.h"
#include "benchInstances.h"
#include "eval/eoRepairEval.h"
#include "lab/knapsackConstraints.h"
#include "random/eoInitFixedLength.h"
#include "random/eoInitPermutation.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"

namespace {

// Each iteration evaluates a fresh copy of the same random string, as offspring arrive; or, given
// many strings, of the next of them, as children that differ arrive: what the frontier re-pack
// remembers of the frontiers it met then seldom applies.
template <class Evaluate>
void evaluateCopies(benchmark::State& state, Evaluate evaluate, std::size_t strings = 1) {
    const auto items = static_cast<unsigned>(state.range(0));
    loadBenchInstance(items, 20);
    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    std::vector<Selection> originals;
    for (std::size_t k = 0; k < strings; ++k)
        originals.push_back(randomBitString<Selection>(items));
    Selection copy = originals[0];
    std::size_t next = 0;
    for (auto _ : state) {
        copy = originals[next];
        next = next + 1 == strings ? 0 : next + 1;
        copy.invalidate();
        evaluate(instance, answer, copy);
        benchmark::DoNotOptimize(copy.fitness());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

// Strings of the benchmarks over many.
constexpr std::size_t manyStrings = 4096;

void plainEvaluation(benchmark::State& state, std::size_t strings) {
    evaluateCopies(
        state,
        [](const LabInstance&, LabAnswer&, Selection& s) { s.setFitness(knapsackFitness(s)); },
        strings);
}
void BM_PlainEvaluation(benchmark::State& state) { plainEvaluation(state, 1); }
void BM_PlainEvaluationMany(benchmark::State& state) { plainEvaluation(state, manyStrings); }

// The score is made once, as in a run: it copies the items for its sums.
void BM_PenaltyEvaluation(benchmark::State& state) {
    std::unique_ptr<SelectionScore> score;
    evaluateCopies(state, [&](const LabInstance& instance, LabAnswer& answer, Selection& s) {
        if (!score) score = std::make_unique<SelectionScore>(instance, answer, Scoring::quadratic);
        (*score)(s);
    });
}

// The repair is made once, as in a run, so its work space is not allocated per evaluation.
template <class Repair, class... Settings>
void repairedEvaluation(benchmark::State& state, std::size_t strings, double writeBack,
                        Settings... settings) {
    std::unique_ptr<SelectionScore> score;
    std::unique_ptr<Repair> repair;
    std::unique_ptr<eoRepairEval<Selection>> eval;
    evaluateCopies(
        state,
        [&](const LabInstance& instance, LabAnswer& answer, Selection& s) {
            if (!eval) {
                score = std::make_unique<SelectionScore>(instance, answer, Scoring::death);
                repair = std::make_unique<Repair>(instance, settings...);
                eval = std::make_unique<eoRepairEval<Selection>>(*repair, *score, writeBack);
            }
            (*eval)(s);
        },
        strings);
}

void BM_GreedyRepairEvaluation(benchmark::State& state) {
    repairedEvaluation<GreedyRepair>(state, 1, 0.05);
}
void BM_GreedyRepairEvaluationMany(benchmark::State& state) {
    repairedEvaluation<GreedyRepair>(state, manyStrings, 0.05);
}
// The frontier of eight items a side re-packed after the greedy repair.
void BM_GreedyRepairFrontierEvaluation(benchmark::State& state) {
    repairedEvaluation<GreedyRepair>(state, 1, 0.05, 8u);
}
void BM_GreedyRepairFrontierEvaluationMany(benchmark::State& state) {
    repairedEvaluation<GreedyRepair>(state, manyStrings, 0.05, 8u);
}
void BM_RandomRepairEvaluation(benchmark::State& state) {
    repairedEvaluation<RandomRepair>(state, 1, 0.05);
}

// A random ordering decoded, with or without the best exchange after the first-fit reading, and
// with the frontier of that many items a side re-packed; or each of many orderings in turn.
void decodedEvaluation(benchmark::State& state, OrderingDecoder::Exchange exchange,
                       unsigned frontierWidth = 0, std::size_t orderings = 1) {
    const auto items = static_cast<unsigned>(state.range(0));
    loadBenchInstance(items, 20);
    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    OrderingDecoder decode(instance, answer, exchange, frontierWidth);
    std::vector<Ordering> pool(orderings);
    eoInitPermutation<Ordering> init(items);
    for (Ordering& ordering : pool) init(ordering);
    std::size_t next = 0;
    for (auto _ : state) {
        Ordering& ordering = pool[next];
        next = next + 1 == orderings ? 0 : next + 1;
        ordering.invalidate();
        decode(ordering);
        benchmark::DoNotOptimize(ordering.fitness());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_DecoderEvaluation(benchmark::State& state) {
    decodedEvaluation(state, OrderingDecoder::Exchange::no);
}
void BM_GreedyDecoderEvaluation(benchmark::State& state) {
    decodedEvaluation(state, OrderingDecoder::Exchange::yes);
}
void BM_GreedyDecoderEvaluationMany(benchmark::State& state) {
    decodedEvaluation(state, OrderingDecoder::Exchange::yes, 0, manyStrings);
}
void BM_GreedyDecoderFrontierEvaluation(benchmark::State& state) {
    decodedEvaluation(state, OrderingDecoder::Exchange::yes, 8);
}
void BM_GreedyDecoderFrontierEvaluationMany(benchmark::State& state) {
    decodedEvaluation(state, OrderingDecoder::Exchange::yes, 8, manyStrings);
}

}  // namespace

BENCHMARK(BM_PlainEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PenaltyEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyRepairEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyRepairFrontierEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RandomRepairEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DecoderEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyDecoderEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyDecoderFrontierEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PlainEvaluationMany)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyRepairEvaluationMany)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyRepairFrontierEvaluationMany)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyDecoderEvaluationMany)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyDecoderFrontierEvaluationMany)->Arg(1000)->Arg(10000);
