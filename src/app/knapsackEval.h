#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"
#include "app/packedKnapsackItems.h"
#include "core/eoBit.h"
#include "eval/eoEvalFunc.h"

// A run's evaluator: knapsackFitness of the instance loaded when it is made, which must stay
// loaded while it lives. When every value and weight fits in 16 bits, it keeps its own copy of the
// items as 16-bit numbers, half the bytes of the item table, and sums 32, 16 or 8 of them a step in
// the 512-bit, 256-bit or 128-bit lanes of the vector path chosen (the last on every x86-64
// processor). Where knapsackTotals would sum packed words, it keeps those, made once instead of
// checked against the table at every call; otherwise it calls knapsackTotals. Read-only once made,
// so members may be evaluated in parallel.
class KnapsackEval : public eoEvalFunc<eoBit<double>> {
  public:
    KnapsackEval();

    void operator()(eoBit<double>& individual) override {
        if (!individual.isInvalid()) return;
        individual.setFitness(fitness(individual));
    }

    double fitness(const eoBit<double>& individual) const;
    KnapsackTotals totals(const eoBit<double>& individual) const;

    // Whether this evaluator sums the 16-bit copy, and whether this processor, path and build could.
    bool narrow() const { return !blocks.empty(); }
    static bool narrowLanes();

    // The 16-bit copy, 32 items a block, their values then their weights: a cache line each, read
    // side by side.
    struct alignas(64) ItemBlock {
        std::int16_t values[32];
        std::int16_t weights[32];
    };

  private:
    std::vector<ItemBlock> blocks;
    bool packedCopy = false;
    PackedKnapsackItems packed;
    std::size_t items = 0;
    std::int32_t limit = 0;
};
