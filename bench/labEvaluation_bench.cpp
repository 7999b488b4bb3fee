// What knapsack-lab's evaluations cost against the program's plain one, on a tight instance (the
// capacity a twentieth of the total weight, so a random string is far overweight and every repair
// and decoding has work). The order of the items by value per weight is made once per instance,
// outside the timed loops, as in a run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/knapsackProblem.h"
#include "benchInstances.h"
#include "eval/eoRepairEval.h"
#include "lab/knapsackConstraints.h"
#include "random/eoInitFixedLength.h"
#include "random/eoInitPermutation.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"

namespace {

// Each iteration evaluates a fresh copy of the same random string, as offspring arrive.
template <class Evaluate>
void evaluateCopies(benchmark::State& state, Evaluate evaluate) {
    const auto items = static_cast<unsigned>(state.range(0));
    loadBenchInstance(items, 20);
    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    const Selection original = randomBitString<Selection>(items);
    Selection copy = original;
    for (auto _ : state) {
        copy = original;
        copy.invalidate();
        evaluate(instance, answer, copy);
        benchmark::DoNotOptimize(copy.fitness());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_PlainEvaluation(benchmark::State& state) {
    evaluateCopies(state, [](const LabInstance&, LabAnswer&, Selection& s) {
        s.setFitness(knapsackFitness(s));
    });
}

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
void repairedEvaluation(benchmark::State& state, double writeBack, Settings... settings) {
    std::unique_ptr<SelectionScore> score;
    std::unique_ptr<Repair> repair;
    std::unique_ptr<eoRepairEval<Selection>> eval;
    evaluateCopies(state, [&](const LabInstance& instance, LabAnswer& answer, Selection& s) {
        if (!eval) {
            score = std::make_unique<SelectionScore>(instance, answer, Scoring::death);
            repair = std::make_unique<Repair>(instance, settings...);
            eval = std::make_unique<eoRepairEval<Selection>>(*repair, *score, writeBack);
        }
        (*eval)(s);
    });
}

void BM_GreedyRepairEvaluation(benchmark::State& state) {
    repairedEvaluation<GreedyRepair>(state, 0.05);
}
// The frontier of eight items a side re-packed after the greedy repair.
void BM_GreedyRepairFrontierEvaluation(benchmark::State& state) {
    repairedEvaluation<GreedyRepair>(state, 0.05, 8u);
}
void BM_RandomRepairEvaluation(benchmark::State& state) {
    repairedEvaluation<RandomRepair>(state, 0.05);
}

// A random ordering decoded, with or without the best exchange after the first-fit reading, and
// with the frontier of that many items a side re-packed.
void decodedEvaluation(benchmark::State& state, OrderingDecoder::Exchange exchange,
                       unsigned frontierWidth = 0) {
    const auto items = static_cast<unsigned>(state.range(0));
    loadBenchInstance(items, 20);
    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    OrderingDecoder decode(instance, answer, exchange, frontierWidth);
    Ordering ordering;
    eoInitPermutation<Ordering> init(items);
    init(ordering);
    for (auto _ : state) {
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
void BM_GreedyDecoderFrontierEvaluation(benchmark::State& state) {
    decodedEvaluation(state, OrderingDecoder::Exchange::yes, 8);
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
