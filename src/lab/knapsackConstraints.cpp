/*
 * Scores, repairs and creates knapsack selections, and decodes orderings into packings. Weight and
 * value are summed once for a selection and then carried along in a KnapsackTotals handed to the
 * pack calls, so later steps can compare with the capacity without summing again. The two
 * evaluators show what they measure to a LabAnswer, which keeps the best fitting packing whatever
 * fitness was given. The improvement steps do nothing for a packing that is too heavy, so the
 * greedy repair drops items before it calls them.
 */
#include "lab/knapsackConstraints.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "ops/eoSwapMutation.h"
#include "random/eoRng.h"

namespace {

eoPenaltyShape shapeOf(Scoring scoring) {
    switch (scoring) {
        case Scoring::logarithmic:
            return eoPenaltyShape::logarithmic;
        case Scoring::quadratic:
            return eoPenaltyShape::quadratic;
        // Death comes here too: the penalised member is built for it as well, though its score
        // never goes through it.
        default:
            return eoPenaltyShape::linear;
    }
}

}  // namespace

void LabAnswer::consider(const Selection& selection, const KnapsackTotals& totals) {
    if (totals.weight > instance.capacity()) return;
    // On equal value the earlier selection stays, even if the later one is lighter.
    if (haveOne && totals.value <= bestTotals.value) return;
    haveOne = true;
    best = selection;
    bestTotals = totals;
}

std::string LabAnswer::line() const {
    if (!haveOne) return "Answer: none";
    std::ostringstream os;
    os << "Answer: ";
    for (bool gene : best) os << (gene ? '1' : '0');
    os << " value " << bestTotals.value << " weight " << bestTotals.weight;
    return os.str();
}

// The lambda holds `this`, so the score must stay where it was built. With coefficient 4, value 50
// and excess 3, the fitness is 42 logarithmic, 38 linear and 14 quadratic.
SelectionScore::SelectionScore(const LabInstance& instance, LabAnswer& answer, Scoring scoring)
    : instance(instance),
      answer(answer),
      scoring(scoring),
      penalised([this](const Selection& s) { return measure(s); }, shapeOf(scoring),
                instance.largestRatio()) {}

void SelectionScore::operator()(Selection& selection) {
    if (!selection.isInvalid()) return;
    if (scoring != Scoring::death) return penalised(selection);
    const Penalised::Measure measured = measure(selection);
    selection.setFitness(measured.violation > 0.0 ? 0.0 : measured.objective);
}

SelectionScore::Penalised::Measure SelectionScore::measure(const Selection& selection) {
    const KnapsackTotals totals = sums.totals(selection);
    answer.consider(selection, totals);
    const std::int64_t excess = std::max<std::int64_t>(0, totals.weight - instance.capacity());
    return {static_cast<double>(totals.value), static_cast<double>(excess)};
}

bool RandomRepair::operator()(Selection& selection) {
    KnapsackTotals totals = sums.totals(selection);
    if (totals.weight <= instance.capacity()) return false;
    packed.clear();
    for (std::uint32_t i = 0; i < selection.size(); ++i)
        if (selection[i] && instance.items()[i].weight > 0) packed.push_back(i);
    while (totals.weight > instance.capacity() && !packed.empty()) {
        const auto k = rng.indexBelow(static_cast<std::uint32_t>(packed.size()));
        // Moving the pick to the back removes it in constant time; the order of the rest does not
        // matter to a random draw.
        std::swap(packed[k], packed.back());
        const std::uint32_t i = packed.back();
        packed.pop_back();
        pack(selection, totals, instance.items()[i], i, false);
    }
    return true;
}

bool ExchangeImprovement::operator()(Selection& selection, KnapsackTotals& totals) {
    if (!exchangeBest(selection, totals)) return false;
    fillGreedily(instance, selection, totals);
    return true;
}

// Lightest first, the weight an exchange frees must cover what the unpacked item needs beyond the
// room left, and that need only grows: one forward pointer into the packed items finds, for each
// unpacked one, the cheapest packed item heavy enough.
bool ExchangeImprovement::exchangeBest(Selection& selection, KnapsackTotals& totals) {
    const std::int64_t room = instance.capacity() - totals.weight;
    if (room < 0) return false;
    packed.clear();
    unpacked.clear();
    for (const PlacedItem& p : instance.lightestFirst()) {
        if (selection[p.place])
            packed.push_back(p);
        else if (p.item.value > 0)
            unpacked.push_back(p);
    }
    if (packed.empty()) return false;
    cheapestFrom.resize(packed.size());
    cheapestFrom.back() = packed.back();
    // Filled from the back: values 5, 3, 4 give 3, 3, 4. On a tie the item further back stays,
    // which is no lighter and so frees at least as much room.
    for (std::size_t k = packed.size() - 1; k-- > 0;)
        cheapestFrom[k] =
            packed[k].item.value < cheapestFrom[k + 1].item.value ? packed[k] : cheapestFrom[k + 1];
    std::int64_t bestGain = 0;
    PlacedItem in{};
    PlacedItem out{};
    std::size_t k = 0;
    for (const PlacedItem& u : unpacked) {
        // With room 2, an item of weight 5 needs 3 freed; one that fits already has a need of 0 or
        // less and leaves k where it is.
        const std::int64_t need = u.item.weight - room;
        while (k < packed.size() && packed[k].item.weight < need) ++k;
        if (k == packed.size()) break;
        const std::int64_t gain = std::int64_t(u.item.value) - cheapestFrom[k].item.value;
        if (gain > bestGain) {
            bestGain = gain;
            in = u;
            out = cheapestFrom[k];
        }
    }
    if (bestGain == 0) return false;
    pack(selection, totals, out.item, out.place, false);
    pack(selection, totals, in.item, in.place, true);
    return true;
}

bool GreedyRepair::operator()(Selection& selection) {
    KnapsackTotals totals = sums.totals(selection);
    const auto& order = instance.ratioOrder();
    const auto& items = instance.items();
    bool changed = false;
    for (auto i = order.rbegin(); i != order.rend() && totals.weight > instance.capacity(); ++i)
        if (selection[*i] && items[*i].weight > 0) {
            pack(selection, totals, items[*i], *i, false);
            changed = true;
        }
    // `|=` does not short-circuit, so all three steps run even after a drop; each works on the
    // selection and totals the one before leaves.
    changed |= fillGreedily(instance, selection, totals);
    changed |= improve(selection, totals);
    changed |= repack(selection, totals);
    return changed;
}

void ThinnedInit::operator()(Selection& selection) {
    random(selection);
    thin(selection);
    selection.invalidate();
}

void OrderingDecoder::operator()(Ordering& ordering) {
    if (!ordering.isInvalid()) return;
    const auto& items = instance.items();
    // The packing is scratch space, and the ordering's genes stay as they are. With capacity 10,
    // weights 6, 5, 4 in that order pack the first and the third.
    packing.assign(items.size(), false);
    KnapsackTotals totals;
    for (unsigned i : ordering)
        if (i < items.size() && items[i].value > 0 &&
            totals.weight + items[i].weight <= instance.capacity())
            pack(packing, totals, items[i], i, true);
    if (exchange == Exchange::yes) improve(packing, totals);
    repack(packing, totals);
    answer.consider(packing, totals);
    ordering.setFitness(totals.weight <= instance.capacity() ? static_cast<double>(totals.value)
                                                             : 0.0);
}

void NearGreedyInit::operator()(Ordering& ordering) {
    const auto& order = instance.ratioOrder();
    ordering.assign(order.begin(), order.end());
    ordering.invalidate();
    // std::exchange returns the old flag, so only the first call leaves here, with the ratio order
    // untouched.
    if (!std::exchange(madeOne, true)) return;
    eoSwapMutation<Ordering> swap;
    // Integer division: 250 items get two swaps, and fewer than 200 get one.
    for (std::size_t k = 0; k < std::max<std::size_t>(1, order.size() / 100); ++k) swap(ordering);
}
