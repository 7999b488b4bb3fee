#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/knapsackEval.h"
#include "core/eoPerm.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoPenaltyEval.h"
#include "lab/frontierRepack.h"
#include "lab/labInstance.h"
#include "lab/rankedGenes.h"
#include "ops/eoMonOp.h"
#include "random/eoInit.h"

using Ordering = eoPerm<double>;

// The best selection that fits among all those it was shown, with its exact value and weight.
class LabAnswer {
  public:
    explicit LabAnswer(const LabInstance& instance) : instance(instance) {}

    void consider(const Selection& selection, const KnapsackTotals& totals);
    bool found() const { return haveOne; }
    std::int64_t value() const { return bestTotals.value; }
    // `Answer: <bits in item order> value <v> weight <w>`, or `Answer: none` when nothing fitted.
    std::string line() const;

  private:
    const LabInstance& instance;
    bool haveOne = false;
    Selection best;
    KnapsackTotals bestTotals;
};

enum class Scoring { death, logarithmic, linear, quadratic };

// Fitness of a selection as it stands: its value, or for one that does not fit 0 (death) or its
// value less the penalty of its excess weight; every selection is shown to the answer.
// Made while its instance is loaded: it sums with a run's evaluator, made from the loaded items.
class SelectionScore : public eoEvalFunc<Selection> {
  public:
    SelectionScore(const LabInstance& instance, LabAnswer& answer, Scoring scoring);
    void operator()(Selection& selection) override;

  private:
    using Penalised = eoPenaltyEval<Selection>;
    // The value and the excess weight, summed once; the answer sees every selection here.
    Penalised::Measure measure(const Selection& selection);

    const LabInstance& instance;
    LabAnswer& answer;
    Scoring scoring;
    Penalised penalised;
    KnapsackEval sums;
};

// Drops packed items in random order until the selection fits. Made while its instance is loaded,
// as the score.
class RandomRepair : public eoMonOp<Selection> {
  public:
    explicit RandomRepair(const LabInstance& instance) : instance(instance) {}
    bool operator()(Selection& selection) override;

  private:
    const LabInstance& instance;
    std::vector<std::uint32_t> packed;
    KnapsackEval sums;
};

// Improves a selection that fits by the best exchange of one packed item for one unpacked item
// that still fits, then packs the others of most value per unit of weight that still fit. The
// search reads the items lightest first by blocks, each most valuable first, skips a block whole
// where even its most valuable item would not gain more than the best exchange found, and ends
// where no later block's could.
class ExchangeImprovement {
  public:
    explicit ExchangeImprovement(const LabInstance& instance);
    // Whether the selection changed; the totals follow it.
    bool operator()(Selection& selection, KnapsackTotals& totals);
    // The same with the selection's ranked genes, kept in step.
    bool operator()(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked);

  private:
    bool exchangeBest(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked);
    // The packed items that weigh something as bits by their places lightest first, and those of
    // them cheaper than every heavier one.
    void collectPacked(const RankedGenes& ranked);

    const LabInstance& instance;
    RankedGenes genes;
    // Bits by place lightest first: the item is worth something; it is packed.
    std::vector<std::uint64_t> worth;
    std::vector<std::uint64_t> packedLight;
    // The values lightest first, 64 a word.
    std::vector<std::int32_t> lightValues;
    // Per block of places lightest first, its places most valuable first (as offsets in the
    // block), and the largest value in it or any later block.
    std::vector<std::uint8_t> byValue;
    std::vector<std::int64_t> topFrom;
    // The packed ones as a byte a place, on the way to the bits.
    std::vector<std::uint8_t> marks;
    // A packed item no heavier one undercuts, by its place lightest first: the cheapest packed
    // item at least as heavy as any weight above the previous record's and up to its own.
    struct Record {
        std::uint32_t place;
        std::int32_t weight;
        std::int64_t value;
    };
    std::vector<Record> records;
};

// Drops the packed items of least value per unit of weight until the selection fits, packs the
// others of most value per unit of weight that still fit, makes the best exchange that gains and,
// given a width, re-packs the frontier.
class GreedyRepair : public eoMonOp<Selection> {
  public:
    explicit GreedyRepair(const LabInstance& instance, unsigned frontierWidth = 0)
        : instance(instance), improve(instance), repack(instance, frontierWidth) {}
    bool operator()(Selection& selection) override;

  private:
    // Whether any item was dropped; reads the ranked genes on the way and sums what is left.
    bool dropWorstRatios(Selection& selection, KnapsackTotals& totals);

    const LabInstance& instance;
    ExchangeImprovement improve;
    FrontierRepack repack;
    RankedGenes ranked;
};

// A random selection thinned to one that fits by the random repair.
class ThinnedInit : public eoInit<Selection> {
  public:
    ThinnedInit(eoInit<Selection>& random, RandomRepair& thin) : random(random), thin(thin) {}
    void operator()(Selection& selection) override;

  private:
    eoInit<Selection>& random;
    RandomRepair& thin;
};

// Reads an ordering into a packing: every item of positive value that still fits, in order,
// improved by the best exchange when asked and, given a width, by re-packing the frontier. The
// fitness is the packing's value (0 when not even the empty packing fits).
class OrderingDecoder : public eoEvalFunc<Ordering> {
  public:
    enum class Exchange { no, yes };
    OrderingDecoder(const LabInstance& instance, LabAnswer& answer,
                    Exchange exchange = Exchange::no, unsigned frontierWidth = 0);
    void operator()(Ordering& ordering) override;

  private:
    const LabInstance& instance;
    LabAnswer& answer;
    Exchange exchange;
    ExchangeImprovement improve;
    FrontierRepack repack;
    Selection packing;
    RankedGenes ranked;
    // By item, the weight the reading compares with the room: its weight where its value is
    // positive, else the largest weight, which only a knapsack of that room left reaches.
    std::vector<std::int32_t> fillByItem;
};

// The first ordering it makes is the order by value per unit of weight, which decodes to the
// greedy packing; every later one is that order after one random swap per hundred items (at least
// one): a start around the greedy packing that differs from member to member.
class NearGreedyInit : public eoInit<Ordering> {
  public:
    explicit NearGreedyInit(const LabInstance& instance) : instance(instance) {}
    void operator()(Ordering& ordering) override;

  private:
    bool madeOne = false;
    const LabInstance& instance;
};
