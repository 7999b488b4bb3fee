#include "lab/frontierRepack.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

FrontierRepack::FrontierRepack(const LabInstance& instance, unsigned width)
    : instance(instance), width(width) {
    if (width > widest)
        throw std::invalid_argument("the frontier is at most " + std::to_string(widest) +
                                    " items wide");
}

bool FrontierRepack::operator()(Selection& selection, KnapsackTotals& totals) {
    if (width == 0 || totals.weight > instance.capacity()) return false;
    genes.read(instance, selection);
    return (*this)(selection, totals, genes);
}

bool FrontierRepack::operator()(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked) {
    if (width == 0 || totals.weight > instance.capacity()) return false;
    if (!repackOnce(selection, totals, ranked)) return false;
    fillGreedily(instance, selection, ranked, totals);
    return true;
}

// Only items that weigh something take part: a weightless one is packed or not by its value alone,
// and the sums over subsets then grow with each member, which the pruning by room needs. The sides
// hold ranks: the packed side read from the worst ratio up, the unpacked one from the best down.
void FrontierRepack::collectFrontier(const RankedGenes& ranked) {
    packedSide.clear();
    unpackedSide.clear();
    const auto& words = ranked.words();
    const auto& weighing = instance.weighingRanks();
    const auto& candidates = instance.frontierCandidates();
    const auto& items = instance.itemsByRatio();
    for (std::size_t w = words.size(); w-- > 0 && packedSide.size() < width;)
        for (std::uint64_t bits = words[w] & weighing[w]; bits != 0 && packedSide.size() < width;) {
            const int top = 63 - std::countl_zero(bits);
            bits &= ~(std::uint64_t(1) << top);
            const auto r = static_cast<std::uint32_t>(w * 64 + top);
            packedSide.push_back({r, items[r]});
        }
    for (std::size_t w = 0; w < words.size() && unpackedSide.size() < width; ++w)
        for (std::uint64_t bits = ~words[w] & candidates[w];
             bits != 0 && unpackedSide.size() < width; bits &= bits - 1) {
            const auto r = static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
            unpackedSide.push_back({r, items[r]});
        }
}

// The subsets with item k sort after those without it at equal weight, and among themselves as
// before: merging keeps the order by weight then mask.
void FrontierRepack::recordsByWeight(const std::vector<PlacedItem>& side, std::int64_t room,
                                     Ties ties, std::vector<Subset>& out) {
    out.assign(1, Subset{0, 0, 0});
    for (std::uint32_t k = 0; k < side.size(); ++k) {
        const std::int64_t weight = side[k].item.weight;
        const std::int64_t value = side[k].item.value;
        shifted.clear();
        for (const Subset& s : out)
            if (s.weight + weight <= room)
                shifted.push_back({s.weight + weight, s.value + value, s.members | (1u << k)});
        merged.clear();
        std::int64_t best = std::numeric_limits<std::int64_t>::min();
        const auto take = [&](const Subset& s) {
            if (s.value > best || (ties == Ties::keep && s.value == best)) {
                merged.push_back(s);
                best = s.value;
            }
        };
        std::size_t a = 0;
        std::size_t b = 0;
        while (a < out.size() && b < shifted.size())
            take(shifted[b].weight < out[a].weight ? shifted[b++] : out[a++]);
        while (a < out.size()) take(out[a++]);
        while (b < shifted.size()) take(shifted[b++]);
        out.swap(merged);
    }
}

bool FrontierRepack::repackOnce(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked) {
    collectFrontier(ranked);
    std::int64_t frontierValue = 0;
    std::int64_t frontierWeight = 0;
    for (const PlacedItem& p : packedSide) {
        frontierValue += p.item.value;
        frontierWeight += p.item.weight;
    }
    const std::int64_t room = instance.capacity() - (totals.weight - frontierWeight);
    // The first packed subset of the best total is never one worth no more than an earlier one,
    // and the unpacked subset the scan takes for a room is the last worth the most that fits it.
    recordsByWeight(packedSide, room, Ties::drop, packedSubsets);
    recordsByWeight(unpackedSide, room, Ties::keep, unpackedSubsets);
    // Packed subsets lightest first leave ever less room: the unpacked pointer only falls.
    std::int64_t bestValue = frontierValue;
    const Subset* keep = nullptr;
    const Subset* add = nullptr;
    std::size_t u = unpackedSubsets.size();
    for (const Subset& p : packedSubsets) {
        while (u > 0 && unpackedSubsets[u - 1].weight > room - p.weight) --u;
        if (u == 0) break;
        const Subset& q = unpackedSubsets[u - 1];
        if (p.value + q.value > bestValue) {
            bestValue = p.value + q.value;
            keep = &p;
            add = &q;
        }
    }
    if (!keep) return false;
    for (std::uint32_t k = 0; k < packedSide.size(); ++k)
        if (!(keep->members >> k & 1u))
            packRank(instance, selection, ranked, totals, packedSide[k].place, false);
    for (std::uint32_t k = 0; k < unpackedSide.size(); ++k)
        if (add->members >> k & 1u)
            packRank(instance, selection, ranked, totals, unpackedSide[k].place, true);
    return true;
}
