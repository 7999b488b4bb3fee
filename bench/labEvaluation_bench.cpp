// What knapsack-lab's evaluations cost against the program's plain one, on a tight instance (the
// capacity a twentieth of the total weight, so a random string is far overweight and every repair
// and decoding has work). The order of the items by value per weight is made once per instance,
// outside the timed loops, as in a run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/knapsackProblem.h"
#include "eval/eoRepairEval.h"
#include "lab/knapsackConstraints.h"
#include "random/eoInitFixedLength.h"
#include "random/eoInitPermutation.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"

namespace {

void loadTightInstance(unsigned items) {
    eoRng generator(20240601);
    itemTable.assign(items, KnapsackItem{});
    std::int64_t totalWeight = 0;
    for (KnapsackItem& item : itemTable) {
        item.value = 1 + static_cast<std::int32_t>(generator.indexBelow(1000));
        item.weight = 1 + static_cast<std::int32_t>(generator.indexBelow(1000));
        totalWeight += item.weight;
    }
    itemCount = items;
    capacity = static_cast<std::int32_t>(totalWeight / 20);
}

Selection randomSelection(unsigned length) {
    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Selection> init(length, bits);
    Selection selection;
    init(selection);
    return selection;
}

// Each iteration evaluates a fresh copy of the same random string, as offspring arrive.
template <class Evaluate>
void evaluateCopies(benchmark::State& state, Evaluate evaluate) {
    const auto items = static_cast<unsigned>(state.range(0));
    loadTightInstance(items);
    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    const Selection original = randomSelection(items);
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

void BM_PenaltyEvaluation(benchmark::State& state) {
    evaluateCopies(state, [](const LabInstance& instance, LabAnswer& answer, Selection& s) {
        SelectionScore score(instance, answer, Scoring::quadratic);
        score(s);
    });
}

template <class Repair>
void repairedEvaluation(benchmark::State& state, double writeBack) {
    evaluateCopies(state,
                   [writeBack](const LabInstance& instance, LabAnswer& answer, Selection& s) {
                       SelectionScore score(instance, answer, Scoring::death);
                       Repair repair(instance);
                       eoRepairEval<Selection> eval(repair, score, writeBack);
                       eval(s);
                   });
}

void BM_GreedyRepairEvaluation(benchmark::State& state) {
    repairedEvaluation<GreedyRepair>(state, 0.05);
}
void BM_RandomRepairEvaluation(benchmark::State& state) {
    repairedEvaluation<RandomRepair>(state, 0.05);
}

void BM_DecoderEvaluation(benchmark::State& state) {
    const auto items = static_cast<unsigned>(state.range(0));
    loadTightInstance(items);
    const LabInstance instance = LabInstance::loaded();
    LabAnswer answer(instance);
    OrderingDecoder decode(instance, answer);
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

}  // namespace

BENCHMARK(BM_PlainEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PenaltyEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GreedyRepairEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RandomRepairEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DecoderEvaluation)->Arg(100)->Arg(1000)->Arg(10000);
