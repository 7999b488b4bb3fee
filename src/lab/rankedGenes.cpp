#include "lab/rankedGenes.h"

#include <algorithm>

#include "core/bitWords.h"

void RankedGenes::read(const LabInstance& instance, const Selection& selection) {
    const auto& order = instance.ratioOrder();
    const std::size_t n = order.size();
    bits.resize((n + 63) / 64);
    for (std::size_t w = 0; w < bits.size(); ++w) {
        const std::size_t end = std::min(n, w * 64 + 64);
        std::uint64_t word = 0;
        for (std::size_t r = w * 64; r < end; ++r) {
            const std::uint32_t place = order[r];
            const std::uint64_t gene =
                bitWords::loadWord(selection, place / 64) >> (place % 64) & 1u;
            word |= gene << (r % 64);
        }
        bits[w] = word;
    }
}

void RankedGenes::clear(std::size_t items) { bits.assign((items + 63) / 64, 0); }

void packRank(const LabInstance& instance, Selection& selection, RankedGenes& ranked,
              KnapsackTotals& totals, std::uint32_t rank, bool in) {
    ranked.set(rank, in);
    pack(selection, totals, instance.itemsByRatio()[rank], instance.ratioOrder()[rank], in);
}

bool fillGreedily(const LabInstance& instance, Selection& selection, RankedGenes& ranked,
                  KnapsackTotals& totals) {
    const auto& fill = instance.fillWeights();
    const auto& floor = instance.blockFillFloor();
    const auto& floorFrom = instance.fillFloorFrom();
    const auto n = static_cast<std::uint32_t>(fill.size());
    std::int64_t room = instance.capacity() - totals.weight;
    bool changed = false;
    for (std::uint32_t b = 0; b < floor.size() && floorFrom[b] <= room; ++b) {
        if (floor[b] > room) continue;
        const std::uint32_t end = std::min(n, (b + 1) * LabInstance::blockLength);
        for (std::uint32_t r = b * LabInstance::blockLength; r < end; ++r)
            if (fill[r] <= room && !ranked.has(r)) {
                packRank(instance, selection, ranked, totals, r, true);
                room = instance.capacity() - totals.weight;
                changed = true;
            }
    }
    return changed;
}

bool fillGreedily(const LabInstance& instance, Selection& selection, KnapsackTotals& totals) {
    RankedGenes ranked;
    ranked.read(instance, selection);
    return fillGreedily(instance, selection, ranked, totals);
}
