#include "optimum/narrowedChoices.h"

#include <algorithm>
#include <cstddef>

#include "optimum/shiftedRelaxation.h"

namespace {

using Wide = ShiftedRelaxation::Wide;

// Narrowing pays once it keeps fewer than this share of the choices open: each pass costs a sort
// of those left, and below that share the passes soon end.
constexpr std::size_t narrowingShare = 2;

// The choices closest in ratio to the split the greedy packing is made of: past them it
// rarely packs anything the room left would not take in any order.
constexpr std::size_t greedyCoreSize = 128;

// The narrowing where `kept[k]` tells which choices keep their decision, `packed[k]` which of
// them are packed; none where too many are left open.
std::optional<NarrowedChoices> ifItPays(const std::vector<OpenChoice>& choices,
                                        const std::vector<bool>& kept,
                                        const std::vector<bool>& packed) {
    NarrowedChoices result;
    result.packed = packed;
    for (std::size_t k = 0; k < choices.size(); ++k) {
        if (!kept[k]) {
            result.open.push_back({choices[k].value, choices[k].weight, k});
        } else if (packed[k]) {
            result.packedValue += choices[k].value;
            result.packedWeight += choices[k].weight;
        }
    }
    if (narrowingShare * result.open.size() >= choices.size()) return std::nullopt;
    return result;
}

// How far a choice lies from the split's ratio, times the split's weight: positive for the
// choices richer than the split, negative for the poorer.
Wide gainOver(const OpenChoice& c, const ShiftedRelaxation::Shifted& split) {
    return Wide(c.value) * split.weight - Wide(split.value) * c.weight;
}

Wide magnitude(Wide x) { return x < 0 ? -x : x; }

// Orders places of choices by the choices' ratios, richest first.
auto richerFirst(const std::vector<OpenChoice>& choices) {
    return [&choices](std::size_t a, std::size_t b) {
        return Wide(choices[a].value) * choices[b].weight >
               Wide(choices[b].value) * choices[a].weight;
    };
}

// The `count` choices nearest the split in ratio, in ratio order. Nearness only picks the
// choices a packing is made of, so a double will do.
std::vector<std::size_t> nearestInRatio(const std::vector<OpenChoice>& choices,
                                        const std::vector<Wide>& gains, std::size_t count) {
    struct Near {
        double distance;
        std::size_t choice;
    };
    std::vector<Near> near;
    near.reserve(choices.size());
    for (std::size_t k = 0; k < choices.size(); ++k)
        near.push_back(
            {static_cast<double>(magnitude(gains[k])) / static_cast<double>(choices[k].weight), k});
    count = std::min(count, near.size());
    std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(count) - 1,
                     near.end(),
                     [](const Near& a, const Near& b) { return a.distance < b.distance; });
    std::vector<std::size_t> nearest;
    for (std::size_t i = 0; i < count; ++i) nearest.push_back(near[i].choice);
    std::sort(nearest.begin(), nearest.end(), richerFirst(choices));
    return nearest;
}

// Every choice richer than the split but those nearest it, then the greedy packing of those
// nearest, then that of the rest light enough for the room left.
ChoiceSearch packedAroundSplit(const std::vector<OpenChoice>& choices, std::int64_t capacity,
                               const std::vector<Wide>& gains, std::int64_t bound) {
    ChoiceSearch packing{false, 0, bound, std::vector<bool>(choices.size(), false)};
    std::int64_t room = capacity;
    const auto pack = [&](std::size_t k) {
        if (packing.taken[k] || choices[k].weight > room) return;
        packing.taken[k] = true;
        packing.value += choices[k].value;
        room -= choices[k].weight;
    };
    const std::vector<std::size_t> core = nearestInRatio(choices, gains, greedyCoreSize);
    std::vector<bool> inCore(choices.size(), false);
    for (std::size_t k : core) inCore[k] = true;
    for (std::size_t k = 0; k < choices.size(); ++k)
        if (!inCore[k] && gains[k] > 0) pack(k);
    for (std::size_t k : core) pack(k);
    std::vector<std::size_t> light;
    for (std::size_t k = 0; k < choices.size(); ++k)
        if (!packing.taken[k] && choices[k].weight <= room) light.push_back(k);
    std::sort(light.begin(), light.end(), richerFirst(choices));
    for (std::size_t k : light) pack(k);
    return packing;
}

}  // namespace

std::optional<NarrowedChoices> NarrowedChoices::byForcedBounds(
    const std::vector<OpenChoice>& choices, const RatioSortedChoices& sorted, std::int64_t capacity,
    std::int64_t toBeat) {
    const std::size_t breakAt = sorted.breakChoice(capacity);
    std::vector<bool> keptSorted(sorted.size());
    std::vector<bool> packedSorted(sorted.size());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        keptSorted[k] = sorted.otherDecisionBound(k, capacity, breakAt) <= toBeat;
        packedSorted[k] = keptSorted[k] && k < breakAt;
    }
    return ifItPays(choices, sorted.inGivenOrder(keptSorted), sorted.inGivenOrder(packedSorted));
}

std::optional<NarrowedChoices> NarrowedChoices::atSplit(const std::vector<OpenChoice>& choices,
                                                        std::int64_t capacity, std::int64_t toBeat,
                                                        ChoiceSearch& packing) {
    const ShiftedRelaxation::Optimum lp = ShiftedRelaxation().solve(choices, capacity, 0, 0);
    const Wide splitWeight = lp.split.weight;
    const Wide lpTimesWeight = lp.wholeValue * splitWeight + lp.splitRoom * lp.split.value;
    // Even a packing one short of the LP bound, the best that would leave anything to prove,
    // keeps these open: where they are too many, no packing made here can make narrowing pay.
    const Wide atBest = Wide(static_cast<std::int64_t>(lp.value)) * splitWeight;
    std::vector<Wide> gains;
    gains.reserve(choices.size());
    std::size_t leftOpen = 0;
    for (const OpenChoice& c : choices) {
        gains.push_back(gainOver(c, lp.split));
        leftOpen += lpTimesWeight - magnitude(gains.back()) >= atBest;
        if (narrowingShare * leftOpen >= choices.size()) return std::nullopt;
    }

    packing = packedAroundSplit(choices, capacity, gains, static_cast<std::int64_t>(lp.value));
    // A choice keeps its decision where the LP with the other one cannot reach a value above the
    // best packing (times the split's weight).
    const Wide beating = (Wide(std::max(toBeat, packing.value)) + 1) * splitWeight;
    std::vector<bool> kept(choices.size());
    std::vector<bool> packed(choices.size());
    for (std::size_t k = 0; k < choices.size(); ++k) {
        kept[k] = lpTimesWeight - magnitude(gains[k]) < beating;
        packed[k] = kept[k] && gains[k] > 0;
    }
    return ifItPays(choices, kept, packed);
}
