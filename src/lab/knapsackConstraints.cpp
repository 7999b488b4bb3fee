#include "lab/knapsackConstraints.h"

#include <algorithm>
#include <bit>
#include <cstring>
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
        default:
            return eoPenaltyShape::linear;
    }
}

}  // namespace

void LabAnswer::consider(const Selection& selection, const KnapsackTotals& totals) {
    if (totals.weight > instance.capacity()) return;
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

// A byte per place rather than a bit: the marks are stores that do not wait on one another. Eight
// marks of 0 or 1 become eight bits by one product, each mark landing on a bit of its own.
void ExchangeImprovement::collectPacked(const RankedGenes& ranked) {
    const auto& words = ranked.words();
    const auto& weighing = instance.weighingRanks();
    const auto& lightPlace = instance.lightPlaceOfRank();
    const auto& light = instance.lightestFirst();
    packedMarks.assign((light.size() + 63) / 64 * 64, 0);
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::uint64_t bits = words[w] & weighing[w]; bits != 0; bits &= bits - 1)
            packedMarks[lightPlace[w * 64 + std::countr_zero(bits)]] = 1;
    packed.clear();
    for (std::size_t at = 0; at < packedMarks.size(); at += 64) {
        std::uint64_t bits = 0;
        for (std::size_t eighth = 0; eighth < 8; ++eighth) {
            std::uint64_t marks;
            std::memcpy(&marks, packedMarks.data() + at + 8 * eighth, sizeof marks);
            bits |= (marks * 0x0102040810204080u) >> 56 << (8 * eighth);
        }
        for (; bits != 0; bits &= bits - 1) {
            const auto j = static_cast<std::uint32_t>(at + std::countr_zero(bits));
            packed.push_back({j, light[j].item.weight});
        }
    }
}

// Lightest first, the weight an exchange frees must cover what the unpacked item needs beyond the
// room left, and that need only grows: one forward pointer into the packed items finds, for each
// unpacked one, the cheapest packed item heavy enough. The cheapest only grows with the pointer,
// so a block whose most valuable item less the cheapest at its start gains no more than the best
// so far holds no better exchange.
bool ExchangeImprovement::exchangeBest(Selection& selection, KnapsackTotals& totals,
                                       RankedGenes& ranked) {
    const std::int64_t room = instance.capacity() - totals.weight;
    if (room < 0) return false;
    collectPacked(ranked);
    if (packed.empty()) return false;
    const auto& light = instance.lightestFirst();
    const auto valueAt = [&](std::uint32_t j) { return std::int64_t(light[j].item.value); };
    cheapestFrom.resize(packed.size());
    Cheapest cheapest{packed.back().place, valueAt(packed.back().place)};
    for (std::size_t k = packed.size(); k-- > 0;) {
        if (valueAt(packed[k].place) < cheapest.value)
            cheapest = {packed[k].place, valueAt(packed[k].place)};
        cheapestFrom[k] = cheapest;
    }
    std::size_t k = 0;
    const auto reach = [&](std::int64_t need) {
        while (k < packed.size() && packed[k].weight < need) ++k;
        return k < packed.size();
    };
    const auto& top = instance.lightBlockTopValue();
    const auto n = static_cast<std::uint32_t>(light.size());
    std::int64_t bestGain = 0;
    std::uint32_t in = 0;
    std::uint32_t out = 0;
    for (std::uint32_t j = 0; j < n;) {
        if (j % LabInstance::blockLength == 0) {
            if (!reach(light[j].item.weight - room)) break;
            if (top[j / LabInstance::blockLength] - cheapestFrom[k].value <= bestGain) {
                j += LabInstance::blockLength;
                continue;
            }
        }
        if (light[j].item.value > 0 && packedMarks[j] == 0) {
            if (!reach(light[j].item.weight - room)) break;
            const std::int64_t gain = valueAt(j) - cheapestFrom[k].value;
            if (gain > bestGain) {
                bestGain = gain;
                in = j;
                out = cheapestFrom[k].place;
            }
        }
        ++j;
    }
    if (bestGain == 0) return false;
    const auto& rankOf = instance.rankOf();
    packRank(instance, selection, ranked, totals, rankOf[light[out].place], false);
    packRank(instance, selection, ranked, totals, rankOf[light[in].place], true);
    return true;
}

bool GreedyRepair::operator()(Selection& selection) {
    KnapsackTotals totals = sums.totals(selection);
    bool changed = false;
    if (totals.weight > instance.capacity())
        changed = dropWorstRatios(selection, totals);
    else
        ranked.read(instance, selection);
    changed |= fillGreedily(instance, selection, ranked, totals);
    changed |= improve(selection, totals, ranked);
    changed |= repack(selection, totals, ranked);
    return changed;
}

// Dropping the worst ratios first until the selection fits keeps the longest run of the best
// ratios among the packed items that weigh something that fits beside those that weigh nothing or
// add room, which dropping cannot help: the walk goes from the best ratio and stops at the first
// packed item that no longer fits, reading the genes of the ranks before it only. The selection
// then loses, word by word, the items of that rank and worse that weigh something.
bool GreedyRepair::dropWorstRatios(Selection& selection, KnapsackTotals& totals) {
    const auto& order = instance.ratioOrder();
    const auto& items = instance.itemsByRatio();
    const auto& weighing = instance.weighingRanks();
    const std::size_t n = order.size();
    KnapsackTotals kept;
    const auto keep = [&](std::size_t r) {
        kept.value += items[r].value;
        kept.weight += items[r].weight;
    };
    for (std::uint32_t r : instance.weightlessRanks())
        if (selection[order[r]]) keep(r);
    ranked.clear(n);
    auto& words = ranked.words();
    std::size_t stop = n;
    for (std::size_t w = 0; w < words.size() && stop == n; ++w) {
        std::uint64_t word = rankedWord(instance, selection, w);
        for (std::uint64_t bits = word & weighing[w]; bits != 0; bits &= bits - 1) {
            const std::size_t r = w * 64 + std::countr_zero(bits);
            if (kept.weight + items[r].weight > instance.capacity()) {
                stop = r;
                word &= (std::uint64_t(1) << (r % 64)) - 1;
                break;
            }
            keep(r);
        }
        words[w] = word & weighing[w];
    }
    if (stop == n) {
        ranked.read(instance, selection);
        return false;
    }
    for (std::uint32_t r : instance.weightlessRanks()) ranked.set(r, selection[order[r]]);
    dropRanksFrom(instance, selection, static_cast<std::uint32_t>(stop));
    totals = kept;
    return true;
}

void ThinnedInit::operator()(Selection& selection) {
    random(selection);
    thin(selection);
    selection.invalidate();
}

// An arbitrary order reads every item until the room left is below the lightest item worth
// something, after which nothing fits.
void OrderingDecoder::operator()(Ordering& ordering) {
    if (!ordering.isInvalid()) return;
    const auto& items = instance.items();
    const auto& rankOf = instance.rankOf();
    const std::int64_t lightest =
        instance.fillFloorFrom().empty() ? 0 : instance.fillFloorFrom()[0];
    packing.resize(items.size());
    for (std::size_t w = 0; w < (items.size() + 63) / 64; ++w) bitWords::storeWord(packing, w, 0);
    ranked.clear(items.size());
    KnapsackTotals totals;
    std::int64_t room = instance.capacity();
    for (unsigned i : ordering) {
        if (room < lightest) break;
        if (i < items.size() && items[i].value > 0 && items[i].weight <= room) {
            packRank(instance, packing, ranked, totals, rankOf[i], true);
            room = instance.capacity() - totals.weight;
        }
    }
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
    if (!std::exchange(madeOne, true)) return;
    eoSwapMutation<Ordering> swap;
    for (std::size_t k = 0; k < std::max<std::size_t>(1, order.size() / 100); ++k) swap(ordering);
}
