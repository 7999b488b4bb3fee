/*
 * Gathers items from both ends of the ratio order, lists each side's fitting subsets by weight,
 * and sweeps the two lists against each other for the pair of greatest total value. That pair
 * replaces the present frontier only when it is worth strictly more; greedy filling then uses the
 * room left. The vectors are scratch space kept between calls, so one object cannot serve two
 * threads at once.
 */
#include "lab/frontierRepack.h"

#include <algorithm>
#include <stdexcept>
#include <string>

FrontierRepack::FrontierRepack(const LabInstance& instance, unsigned width)
    : instance(instance), width(width) {
    // A side of 12 items has up to 4096 subsets, and each item needs its own bit in the 32-bit
    // `members`.
    if (width > widest)
        throw std::invalid_argument("the frontier is at most " + std::to_string(widest) +
                                    " items wide");
}

bool FrontierRepack::operator()(Selection& selection, KnapsackTotals& totals) {
    // A packing that fits makes the room at least the frontier's own weight, so the empty subset
    // fits on either side.
    if (width == 0 || totals.weight > instance.capacity()) return false;
    if (!repackOnce(selection, totals)) return false;
    fillGreedily(instance, selection, totals);
    return true;
}

// Only items that weigh something take part: a weightless one is packed or not by its value alone,
// and the sums over subsets then grow with each member, which the pruning by room needs.
void FrontierRepack::collectFrontier(const Selection& selection) {
    packedSide.clear();
    unpackedSide.clear();
    const auto& order = instance.ratioOrder();
    const auto& items = instance.items();
    for (auto i = order.rbegin(); i != order.rend() && packedSide.size() < width; ++i)
        if (selection[*i] && items[*i].weight > 0) packedSide.push_back({*i, items[*i]});
    for (auto i = order.begin(); i != order.end() && unpackedSide.size() < width; ++i)
        if (!selection[*i] && items[*i].weight > 0 && items[*i].value > 0 &&
            items[*i].weight <= instance.capacity())
            unpackedSide.push_back({*i, items[*i]});
}

void FrontierRepack::subsetsByWeight(const std::vector<PlacedItem>& side, std::int64_t room,
                                     std::vector<Subset>& out) {
    out.assign(1, Subset{0, 0, 0});
    // Each item at most doubles the list: with weights 3 and 2 and room 4 it goes from 0 to 0, 3
    // and then to 0, 2, 3, the sum 5 being dropped.
    for (std::uint32_t k = 0; k < side.size(); ++k) {
        shifted.clear();
        for (const Subset& s : out)
            if (s.weight + side[k].item.weight <= room)
                shifted.push_back({s.weight + side[k].item.weight, s.value + side[k].item.value,
                                   s.members | (1u << k)});
        // Adding one weight to a sorted list keeps it sorted, so a merge is enough; its target
        // needs the full size beforehand.
        merged.resize(out.size() + shifted.size());
        std::merge(out.begin(), out.end(), shifted.begin(), shifted.end(), merged.begin(),
                   [](const Subset& a, const Subset& b) { return a.weight < b.weight; });
        out.swap(merged);
    }
}

bool FrontierRepack::repackOnce(Selection& selection, KnapsackTotals& totals) {
    collectFrontier(selection);
    std::int64_t frontierValue = 0;
    std::int64_t frontierWeight = 0;
    for (const PlacedItem& p : packedSide) {
        frontierValue += p.item.value;
        frontierWeight += p.item.weight;
    }
    // With capacity 10, total weight 9 and a frontier weighing 4, the room is 10 - 5 = 5.
    const std::int64_t room = instance.capacity() - (totals.weight - frontierWeight);
    subsetsByWeight(packedSide, room, packedSubsets);
    subsetsByWeight(unpackedSide, room, unpackedSubsets);
    // The best unpacked subset no heavier than each weight, lightest first.
    for (std::size_t k = 1; k < unpackedSubsets.size(); ++k)
        if (unpackedSubsets[k].value < unpackedSubsets[k - 1].value) {
            // The entry keeps its own weight, which is then only an upper bound on what its
            // members weigh.
            unpackedSubsets[k].value = unpackedSubsets[k - 1].value;
            unpackedSubsets[k].members = unpackedSubsets[k - 1].members;
        }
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
    // Bit k stands for index k of the side; dropping comes before adding so that the weight stays
    // within the capacity.
    for (std::uint32_t k = 0; k < packedSide.size(); ++k)
        if (!(keep->members >> k & 1u))
            pack(selection, totals, packedSide[k].item, packedSide[k].place, false);
    for (std::uint32_t k = 0; k < unpackedSide.size(); ++k)
        if (add->members >> k & 1u)
            pack(selection, totals, unpackedSide[k].item, unpackedSide[k].place, true);
    return true;
}
