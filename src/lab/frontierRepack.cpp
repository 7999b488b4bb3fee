#include "lab/frontierRepack.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

FrontierRepack::FrontierRepack(const LabInstance& instance, unsigned width, std::size_t remembering)
    : instance(instance), width(width) {
    if (width > widest)
        throw std::invalid_argument("the frontier is at most " + std::to_string(widest) +
                                    " items wide");
    if (width > 0) remembered.resize(std::max<std::size_t>(1, remembering));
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
    // Past the last packed item four words a step: the ranks of the worst ratios are mostly
    // unpacked, and a long instance has many of them.
    std::size_t end = words.size();
    const auto packedIn = [&](std::size_t w) { return words[w] & weighing[w]; };
    while (end >= 4 &&
           (packedIn(end - 1) | packedIn(end - 2) | packedIn(end - 3) | packedIn(end - 4)) == 0)
        end -= 4;
    for (std::size_t w = end; w-- > 0 && packedSide.size() < width;)
        for (std::uint64_t bits = packedIn(w); bits != 0 && packedSide.size() < width;) {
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

// Both sides by rank, merged, are in the ratio order the bound needs. A packed item worth nothing
// or less is dropped by every best subset, an unpacked one heavier than the room never fits.
void FrontierRepack::makeWindow(std::int64_t room) {
    windowSize = 0;
    std::size_t k = packedSide.size();
    std::size_t j = 0;
    const std::size_t unpacked = unpackedSide.size();
    // Both sides at once without a branch on which comes first: the order is as good as random.
    while (k > 0 && j < unpacked) {
        const PlacedItem& p = packedSide[k - 1];
        const PlacedItem& u = unpackedSide[j];
        const bool packedFirst = p.place < u.place;
        const KnapsackItem item = packedFirst ? p.item : u.item;
        window[windowSize] = {item.weight, item.value, packedFirst ? 1u << (k - 1) : 0,
                              packedFirst ? 0 : 1u << j};
        windowSize += packedFirst ? item.value > 0 : item.weight <= room;
        k -= packedFirst;
        j += !packedFirst;
    }
    for (; k > 0; --k) {
        const KnapsackItem& item = packedSide[k - 1].item;
        if (item.value > 0) window[windowSize++] = {item.weight, item.value, 1u << (k - 1), 0};
    }
    for (; j < unpacked; ++j) {
        const KnapsackItem& item = unpackedSide[j].item;
        if (item.weight <= room) window[windowSize++] = {item.weight, item.value, 0, 1u << j};
    }
    weightBefore[0] = 0;
    valueBefore[0] = 0;
    for (std::size_t i = 0; i < windowSize; ++i) {
        weightBefore[i + 1] = weightBefore[i] + window[i].weight;
        valueBefore[i + 1] = valueBefore[i] + window[i].value;
    }
    addableWeightFrom[windowSize] = 0;
    addableFrom[windowSize] = 0;
    for (std::size_t i = windowSize; i-- > 0;) {
        const bool added = window[i].addedBit != 0;
        addableWeightFrom[i] = addableWeightFrom[i + 1] + (added ? window[i].weight : 0);
        addableFrom[i] = addableFrom[i + 1] | window[i].addedBit;
    }
}

FrontierRepack::Reach FrontierRepack::reach(std::size_t next, std::int64_t room,
                                            std::size_t from) const {
    const std::int64_t limit = room + weightBefore[next];
    std::size_t stop = from;
    while (stop < windowSize && weightBefore[stop + 1] <= limit) ++stop;
    std::int64_t value = valueBefore[stop] - valueBefore[next];
    if (stop < windowSize)
        value += (limit - weightBefore[stop]) * window[stop].value / window[stop].weight;
    return {stop, value};
}

bool FrontierRepack::beatsBest(const Choice& c) const {
    if (c.value != best.value) return c.value > best.value;
    if (bestIsPacking) return false;
    if (c.keptWeight != best.keptWeight) return c.keptWeight < best.keptWeight;
    if (c.kept != best.kept) return c.kept < best.kept;
    if (c.addedWeight != best.addedWeight) return c.addedWeight > best.addedWeight;
    return c.added > best.added;
}

// Reaching the bound, a subset can still win on the order among equal values: what it has decided
// is fixed, and at best it adds every unpacked item left and keeps no more packed ones.
bool FrontierRepack::canBeatBest(const Choice& decided, std::size_t next, std::int64_t more) const {
    return beatsBest({decided.value + more, decided.keptWeight, decided.kept,
                      decided.addedWeight + addableWeightFrom[next],
                      decided.added | addableFrom[next]});
}

// Items worth something each: where the bound adds nothing, no item left fits. An item that does
// not fit is left out without a branch.
void FrontierRepack::search(std::size_t next, std::int64_t room, Reach bound) {
    while (bound.value != 0 && bound.stop == next) {
        bound = reach(next + 1, room, next + 1);
        ++next;
        if (!canBeatBest(at, next, bound.value)) return;
    }
    if (nodesLeft == 0) return;
    --nodesLeft;
    if (bound.value == 0) {
        if (beatsBest(at)) {
            best = at;
            bestIsPacking = false;
        }
        return;
    }
    const WindowItem& item = window[next];
    at.value += item.value;
    std::int64_t& weight = item.keptBit != 0 ? at.keptWeight : at.addedWeight;
    weight += item.weight;
    at.kept |= item.keptBit;
    at.added |= item.addedBit;
    const Reach rest{bound.stop, bound.value - item.value};
    if (canBeatBest(at, next + 1, rest.value)) search(next + 1, room - item.weight, rest);
    at.value -= item.value;
    weight -= item.weight;
    at.kept &= ~item.keptBit;
    at.added &= ~item.addedBit;
    const Reach without = reach(next + 1, room, bound.stop);
    if (canBeatBest(at, next + 1, without.value)) search(next + 1, room, without);
}

FrontierRepack::Found FrontierRepack::searchWindow(std::int64_t room, std::int64_t frontierValue) {
    makeWindow(room);
    best = Choice{frontierValue};
    bestIsPacking = true;
    nodesLeft = searchNodes;
    at = Choice{};
    const Reach whole = reach(0, room, 0);
    if (canBeatBest(at, 0, whole.value)) search(0, room, whole);
    if (nodesLeft == 0) return Found::unknown;
    return bestIsPacking ? Found::packing : Found::better;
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

// The first packed subset of the best total is never one worth no more than an earlier one, and
// the unpacked subset the scan takes for a room is the last worth the most that fits it: the
// order among equal values the search keeps.
FrontierRepack::Found FrontierRepack::meetInTheMiddle(std::int64_t room,
                                                      std::int64_t frontierValue) {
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
    if (!keep) return Found::packing;
    best.kept = keep->members;
    best.added = add->members;
    return Found::better;
}

// The ranks each times a constant of its own, summed: independent products, no chain of mixes.
FrontierRepack::Remembered& FrontierRepack::slotOf(std::int64_t room) {
    std::uint64_t hash = static_cast<std::uint64_t>(room) * 0x9E3779B97F4A7C15u;
    std::uint64_t factor = 0xD6E8FEB86659FD93u;
    for (const auto* side : {&packedSide, &unpackedSide}) {
        for (const PlacedItem& p : *side) {
            hash += (p.place + 1) * factor;
            factor += 0x9E3779B97F4A7C16u;
        }
        hash ^= hash >> 29;
    }
    return remembered[(hash * 0xBF58476D1CE4E5B9u >> 32) % remembered.size()];
}

bool FrontierRepack::holds(const Remembered& slot, std::int64_t room) const {
    if (slot.room != room || slot.packedCount != packedSide.size() ||
        slot.unpackedCount != unpackedSide.size())
        return false;
    for (std::size_t k = 0; k < packedSide.size(); ++k)
        if (slot.ranks[k] != packedSide[k].place) return false;
    for (std::size_t k = 0; k < unpackedSide.size(); ++k)
        if (slot.ranks[widest + k] != unpackedSide[k].place) return false;
    return true;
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
    Remembered& slot = slotOf(room);
    if (!holds(slot, room)) {
        Found found = Found::unknown;
        if (middleOnly > 0) {
            --middleOnly;
        } else {
            found = searchWindow(room, frontierValue);
            hardInARow = found == Found::unknown ? std::min(hardInARow + 1, 4u) : 0;
            middleOnly = (1u << hardInARow) - 1;
        }
        if (found == Found::unknown) found = meetInTheMiddle(room, frontierValue);
        slot.room = room;
        slot.packedCount = static_cast<std::uint8_t>(packedSide.size());
        slot.unpackedCount = static_cast<std::uint8_t>(unpackedSide.size());
        for (std::size_t k = 0; k < packedSide.size(); ++k) slot.ranks[k] = packedSide[k].place;
        for (std::size_t k = 0; k < unpackedSide.size(); ++k)
            slot.ranks[widest + k] = unpackedSide[k].place;
        slot.better = found == Found::better;
        slot.kept = best.kept;
        slot.added = best.added;
    }
    if (!slot.better) return false;
    for (std::uint32_t k = 0; k < packedSide.size(); ++k)
        if (!(slot.kept >> k & 1u))
            packRank(instance, selection, ranked, totals, packedSide[k].place, false);
    for (std::uint32_t k = 0; k < unpackedSide.size(); ++k)
        if (slot.added >> k & 1u)
            packRank(instance, selection, ranked, totals, unpackedSide[k].place, true);
    return true;
}
