#include "lab/knapsackConstraints.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <sstream>
#include <utility>

#include "core/bitWords.h"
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
    genes.read(instance, selection);
    return (*this)(selection, totals, genes);
}

bool ExchangeImprovement::operator()(Selection& selection, KnapsackTotals& totals,
                                     RankedGenes& ranked) {
    if (!exchangeBest(selection, totals, ranked)) return false;
    fillGreedily(instance, selection, ranked, totals);
    return true;
}

ExchangeImprovement::ExchangeImprovement(const LabInstance& instance)
    : instance(instance),
      worth((instance.lightestFirst().size() + 63) / 64, 0),
      lightValues(worth.size() * 64, 0) {
    const auto& light = instance.lightestFirst();
    for (std::size_t j = 0; j < light.size(); ++j) {
        lightValues[j] = light[j].item.value;
        if (light[j].item.value > 0) worth[j / 64] |= std::uint64_t(1) << (j % 64);
    }
    constexpr std::uint32_t block = LabInstance::blockLength;
    byValue.resize(light.size());
    for (std::size_t start = 0; start < light.size(); start += block) {
        const std::size_t end = std::min(light.size(), start + block);
        for (std::size_t j = start; j < end; ++j) byValue[j] = static_cast<std::uint8_t>(j - start);
        std::stable_sort(byValue.begin() + start, byValue.begin() + end,
                         [&](std::uint8_t a, std::uint8_t b) {
                             return light[start + a].item.value > light[start + b].item.value;
                         });
    }
    topFrom = instance.lightBlockTopValue();
    for (std::size_t b = topFrom.size(); b-- > 1;)
        topFrom[b - 1] = std::max(topFrom[b - 1], topFrom[b]);
}

// Read from the heaviest down, a packed item is a record where it is cheaper than all seen before;
// ties go to the heavier one, as the search takes the cheapest heavy enough. A word of places
// holds a record only where one of its packed items is cheaper than the last record, which 64
// compares at once tell.
void ExchangeImprovement::collectPacked(const RankedGenes& ranked) {
    const std::uint64_t* words = ranked.words().data();
    const std::uint64_t* weighing = instance.weighingRanks().data();
    const std::uint32_t* lightPlace = instance.lightPlaceOfRank().data();
    const std::size_t rankWords = ranked.words().size();
    marks.assign(worth.size() * 64, 0);
    std::uint8_t* mark = marks.data();
    for (std::size_t w = 0; w < rankWords; ++w)
        for (std::uint64_t bits = words[w] & weighing[w]; bits != 0; bits &= bits - 1)
            mark[lightPlace[w * 64 + std::countr_zero(bits)]] = 1;
    packedLight.resize(worth.size());
    for (std::size_t w = 0; w < packedLight.size(); ++w) packedLight[w] = markedWord(mark + 64 * w);
    records.clear();
    const PlacedItem* light = instance.lightestFirst().data();
    const std::int32_t* values = lightValues.data();
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (std::size_t w = packedLight.size(); w-- > 0;) {
        std::uint64_t cheaper = packedLight[w];
        if (cheaper != 0) cheaper &= belowWord(values + 64 * w, least);
        while (cheaper != 0) {
            const int top = 63 - std::countl_zero(cheaper);
            cheaper &= ~(std::uint64_t(1) << top);
            const auto j = static_cast<std::uint32_t>(w * 64 + top);
            if (values[j] >= least) continue;
            least = values[j];
            records.push_back({j, light[j].item.weight, least});
        }
    }
    std::reverse(records.begin(), records.end());
}

// Lightest first, the weight an exchange frees must cover what the unpacked item needs beyond the
// room left, and that need only grows: one forward pointer into the records finds the cheapest
// packed item heavy enough for the lightest item of each block. The cheapest only grows with the
// pointer, so the block's items are read most valuable first, as far as one of them could gain as
// much as the best so far, and the search ends where no later block's most valuable item could.
// Of equal gains the lightest first wins, as in a reading lightest first.
bool ExchangeImprovement::exchangeBest(Selection& selection, KnapsackTotals& totals,
                                       RankedGenes& ranked) {
    const std::int64_t room = instance.capacity() - totals.weight;
    if (room < 0) return false;
    collectPacked(ranked);
    if (records.empty()) return false;
    const PlacedItem* light = instance.lightestFirst().data();
    const std::int64_t* top = instance.lightBlockTopValue().data();
    const Record* record = records.data();
    const std::size_t recordCount = records.size();
    const auto heavyEnough = [&](std::size_t from, std::int64_t need) {
        while (from < recordCount && record[from].weight < need) ++from;
        return from;
    };
    constexpr std::uint32_t block = LabInstance::blockLength;
    static_assert(64 % block == 0);
    const auto n = static_cast<std::uint32_t>(instance.lightestFirst().size());
    std::int64_t bestGain = 0;
    std::uint32_t in = 0;
    std::uint32_t out = 0;
    std::size_t k = 0;
    for (std::uint32_t start = 0; start < n; start += block) {
        k = heavyEnough(k, light[start].item.weight - room);
        if (k == recordCount) break;
        const std::int64_t cheapest = record[k].value;
        if (topFrom[start / block] - cheapest <= bestGain) break;
        if (top[start / block] - cheapest <= bestGain) continue;
        const std::uint32_t w = start / 64;
        const std::uint64_t open = (worth[w] & ~packedLight[w]) >> (start % 64);
        for (std::uint32_t t = start; t < std::min(n, start + block); ++t) {
            const std::uint32_t offset = byValue[t];
            if ((open >> offset & 1u) == 0) continue;
            const std::uint32_t j = start + offset;
            const std::int64_t value = light[j].item.value;
            if (value - cheapest < bestGain) break;
            const std::size_t fit = heavyEnough(k, light[j].item.weight - room);
            if (fit == recordCount) continue;
            const std::int64_t gain = value - record[fit].value;
            if (gain > bestGain || (gain == bestGain && gain > 0 && j < in)) {
                bestGain = gain;
                in = j;
                out = record[fit].place;
            }
        }
    }
    if (bestGain == 0) return false;
    const auto& rankOf = instance.rankOf();
    packRank(instance, selection, ranked, totals, rankOf[light[out].place], false);
    packRank(instance, selection, ranked, totals, rankOf[light[in].place], true);
    return true;
}

bool GreedyRepair::operator()(Selection& selection) {
    KnapsackTotals totals;
    bool changed = dropWorstRatios(selection, totals);
    changed |= fillGreedily(instance, selection, ranked, totals);
    changed |= improve(selection, totals, ranked);
    changed |= repack(selection, totals, ranked);
    return changed;
}

// Dropping the worst ratios first until the selection fits keeps the longest run of the best
// ratios among the packed items that weigh something that fits beside those that weigh nothing or
// add room, which dropping cannot help: the walk goes from the best ratio and stops at the first
// packed item that no longer fits, reading the genes of the ranks before it only, a word whose
// items all fit at once. The selection then loses, word by word, the items of that rank and worse
// that weigh something. A selection that fits is read whole, which sums it.
bool GreedyRepair::dropWorstRatios(Selection& selection, KnapsackTotals& totals) {
    const auto& order = instance.ratioOrder();
    const auto& items = instance.itemsByRatio();
    const auto& weighing = instance.weighingRanks();
    const std::int64_t capacity = instance.capacity();
    const std::size_t n = order.size();
    KnapsackTotals kept;
    const auto keep = [&](const KnapsackTotals& more) {
        kept.value += more.value;
        kept.weight += more.weight;
    };
    for (std::uint32_t r : instance.weightlessRanks())
        if (selection[order[r]]) keep({items[r].value, items[r].weight});
    ranked.clear(n);
    auto& words = ranked.words();
    std::size_t stop = n;
    for (std::size_t w = 0; w < words.size() && stop == n; ++w) {
        std::uint64_t bits = rankedWord(instance, selection, w) & weighing[w];
        const KnapsackTotals whole = rankedTotals(instance, w, bits);
        if (kept.weight + whole.weight <= capacity) {
            keep(whole);
            words[w] = bits;
            continue;
        }
        for (std::uint64_t left = bits; left != 0; left &= left - 1) {
            const std::size_t r = w * 64 + std::countr_zero(left);
            if (kept.weight + items[r].weight > capacity) {
                stop = r;
                break;
            }
            keep({items[r].value, items[r].weight});
        }
        words[w] = bits & ((std::uint64_t(1) << (stop % 64)) - 1);
    }
    for (std::uint32_t r : instance.weightlessRanks()) ranked.set(r, selection[order[r]]);
    totals = kept;
    if (stop == n) return false;
    dropRanksFrom(instance, selection, static_cast<std::uint32_t>(stop));
    return true;
}

OrderingDecoder::OrderingDecoder(const LabInstance& instance, LabAnswer& answer, Exchange exchange,
                                 unsigned frontierWidth)
    : instance(instance),
      answer(answer),
      exchange(exchange),
      improve(instance),
      repack(instance, frontierWidth),
      fillByItem(instance.items().size()) {
    const auto& items = instance.items();
    for (std::size_t i = 0; i < items.size(); ++i)
        fillByItem[i] =
            items[i].value > 0 ? items[i].weight : std::numeric_limits<std::int32_t>::max();
}

void ThinnedInit::operator()(Selection& selection) {
    random(selection);
    thin(selection);
    selection.invalidate();
}

// An arbitrary order reads every item until the room left is below the lightest item worth
// something, after which nothing fits. The sums stay in registers over the reading: kept in the
// totals, each packed item stored them and read them back. Once 16 items in a row packed nothing,
// runs of items none of which fits are passed over whole; the items after one that may fit are
// read one by one, as an item that adds room lets earlier ones fit again.
void OrderingDecoder::operator()(Ordering& ordering) {
    if (!ordering.isInvalid()) return;
    const auto& items = instance.items();
    const std::size_t n = items.size();
    const std::int64_t lightest =
        instance.fillFloorFrom().empty() ? 0 : instance.fillFloorFrom()[0];
    packing.resize(n);
    for (std::size_t w = 0; w < (n + 63) / 64; ++w) bitWords::storeWord(packing, w, 0);
    ranked.clear(n);
    const std::int32_t* fill = fillByItem.data();
    const std::uint32_t* rankOf = instance.rankOf().data();
    const unsigned* places = ordering.data();
    const std::size_t count = ordering.size();
    const std::int64_t capacity = instance.capacity();
    constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    std::int64_t weight = 0;
    std::int64_t room = capacity;
    bool packedSome = true;
    for (std::size_t k = 0; k < count && room >= lightest;) {
        if (!packedSome) k += unfitRun(fillByItem, places + k, count - k, room);
        packedSome = false;
        for (const std::size_t end = std::min(count, k + 16); k < end && room >= lightest; ++k) {
            const unsigned i = places[k];
            if (i >= n || fill[i] > room || (fill[i] == never && items[i].value <= 0)) continue;
            ranked.set(rankOf[i], true);
            packing[i] = true;
            value += items[i].value;
            weight += items[i].weight;
            room = capacity - weight;
            packedSome = true;
        }
    }
    KnapsackTotals totals{value, weight};
    if (exchange == Exchange::yes) improve(packing, totals, ranked);
    repack(packing, totals, ranked);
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
