#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/knapsackProblem.h"
#include "core/eoBit.h"
#include "core/eoPerm.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoPenaltyEval.h"
#include "ops/eoMonOp.h"
#include "random/eoInit.h"

using Selection = eoBit<double>;
using Ordering = eoPerm<double>;

// An item with its place in the instance, for passes in another order that read it in sequence.
struct PlacedItem {
    std::uint32_t place;
    KnapsackItem item;
};

// The loaded instance as the constraint handlers need it, the order of the items by value per
// unit of weight computed once: repair and decoding then cost one pass over the items.
class LabInstance {
  public:
    // A copy of the instance the entry point has loaded: its selections are summed by the
    // program's own totals, which read the loaded instance.
    static LabInstance loaded();

    const std::vector<KnapsackItem>& items() const { return itemList; }
    std::int64_t capacity() const { return room; }
    // Best value per unit of weight first; an item that adds room or costs none comes first.
    const std::vector<std::uint32_t>& ratioOrder() const { return byRatio; }
    // The largest value per unit of weight of an item that weighs something: the penalty's scale.
    double largestRatio() const { return steepest; }
    // The items that weigh something, lightest first.
    const std::vector<PlacedItem>& lightestFirst() const { return byWeight; }

  private:
    LabInstance(std::vector<KnapsackItem> items, std::int64_t capacity);

    std::vector<KnapsackItem> itemList;
    std::int64_t room;
    std::vector<std::uint32_t> byRatio;
    std::vector<PlacedItem> byWeight;
    double steepest = 0.0;
};

// The best selection that fits among all those it was shown, with its exact value and weight.
class LabAnswer {
  public:
    explicit LabAnswer(const LabInstance& instance) : instance(instance) {}

    void consider(const Selection& selection, const KnapsackTotals& totals);
    bool found() const { return haveOne; }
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
};

// Drops packed items in random order until the selection fits.
class RandomRepair : public eoMonOp<Selection> {
  public:
    explicit RandomRepair(const LabInstance& instance) : instance(instance) {}
    bool operator()(Selection& selection) override;

  private:
    const LabInstance& instance;
    std::vector<std::uint32_t> packed;
};

// Improves a selection that fits by the best exchange of one packed item for one unpacked item
// that still fits, then packs the others of most value per unit of weight that still fit. Two
// passes over the items, lightest first, and one over the ratio order: linear in the items.
class ExchangeImprovement {
  public:
    explicit ExchangeImprovement(const LabInstance& instance) : instance(instance) {}
    // Whether the selection changed; the totals follow it.
    bool operator()(Selection& selection, KnapsackTotals& totals);

  private:
    bool exchangeBest(Selection& selection, KnapsackTotals& totals);

    const LabInstance& instance;
    // The packed items and the unpacked ones of positive value, lightest first.
    std::vector<PlacedItem> packed;
    std::vector<PlacedItem> unpacked;
    // cheapestFrom[k]: the packed item of least value among packed[k..].
    std::vector<PlacedItem> cheapestFrom;
};

// Drops the packed items of least value per unit of weight until the selection fits, packs the
// others of most value per unit of weight that still fit, and makes the best exchange that gains.
class GreedyRepair : public eoMonOp<Selection> {
  public:
    explicit GreedyRepair(const LabInstance& instance) : instance(instance), improve(instance) {}
    bool operator()(Selection& selection) override;

  private:
    const LabInstance& instance;
    ExchangeImprovement improve;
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
// improved by the best exchange when asked. The fitness is the packing's value (0 when not even
// the empty packing fits).
class OrderingDecoder : public eoEvalFunc<Ordering> {
  public:
    enum class Exchange { no, yes };
    OrderingDecoder(const LabInstance& instance, LabAnswer& answer,
                    Exchange exchange = Exchange::no)
        : instance(instance), answer(answer), exchange(exchange), improve(instance) {}
    void operator()(Ordering& ordering) override;

  private:
    const LabInstance& instance;
    LabAnswer& answer;
    Exchange exchange;
    ExchangeImprovement improve;
    Selection packing;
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
