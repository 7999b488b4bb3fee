// The greedy repair and decoder walk the genes by rank, skip blocks of ranks and weights and thin
// the frontier's subsets; here they must make exactly what the plain form of each step makes (one
// pass over the items per step, every subset of the frontier), on random instances whose items
// weigh nothing, add room, are worth nothing or less, repeat one another, or do not fit at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lab/knapsackConstraints.h"
#include "random/eoRng.h"
#include "support/individuals.h"
#include "support/loadedInstance.h"

namespace {

// The plain form of the greedy steps.
class PlainGreedy {
  public:
    // Both members are references, so the instance must outlive this object.
    explicit PlainGreedy(const LabInstance& lab) : lab(lab), items(lab.items()) {}

    // Items leave from the worst ratio up until the weight fits. Those of zero or negative weight
    // are passed over, since taking them out would not lighten the packing. With a capacity of -1
    // the loop can run out of items while the packing is still too heavy.
    void repair(Selection& s, unsigned width) {
        KnapsackTotals t = knapsackTotals(s);
        const auto& order = lab.ratioOrder();
        for (auto i = order.rbegin(); i != order.rend() && t.weight > lab.capacity(); ++i)
            if (s[*i] && items[*i].weight > 0) put(s, t, *i, false);
        improve(s, t, true, width);
    }

    KnapsackTotals decode(const std::vector<unsigned>& ordering, Selection& s, bool exchange,
                          unsigned width) {
        // Clears whatever the caller's selection held, so an empty one will do.
        s.assign(items.size(), false);
        KnapsackTotals t;
        for (unsigned i : ordering)
            if (items[i].value > 0 && t.weight + items[i].weight <= lab.capacity())
                put(s, t, i, true);
        // No fill comes first, so the exchange sees the packing exactly as the ordering left it.
        // An item refused early stays out even if a later one of negative weight makes room for
        // it, unless the exchange or the re-pack changes something and a fill follows.
        improve(s, t, exchange, width, false);
        return t;
    }

  private:
    // The order matters: each step works on the packing the one before it left, and a later fill
    // runs only after a step that changed something.
    void improve(Selection& s, KnapsackTotals& t, bool exchange, unsigned width,
                 bool fillFirst = true) {
        if (fillFirst) fill(s, t);
        if (exchange && exchangeBest(s, t)) fill(s, t);
        // A repair may still be over capacity here; the re-pack counts on a packing that fits,
        // which keeps its room from being negative.
        if (width > 0 && t.weight <= lab.capacity() && repack(s, t, width)) fill(s, t);
    }

    void put(Selection& s, KnapsackTotals& t, std::uint32_t i, bool in) {
        pack(s, t, items[i], i, in);
    }

    // One pass, best ratio first, with the weight updated as it goes. An item that does not fit at
    // its turn is not tried again.
    void fill(Selection& s, KnapsackTotals& t) {
        for (std::uint32_t i : lab.ratioOrder())
            if (!s[i] && items[i].value > 0 && t.weight + items[i].weight <= lab.capacity())
                put(s, t, i, true);
    }

    // Finds the single swap of a packed item for an unpacked one that gains the most value and
    // still fits. Both lists inherit the lightest-first order, which lets one forward walk pair
    // them.
    bool exchangeBest(Selection& s, KnapsackTotals& t) {
        const std::int64_t room = lab.capacity() - t.weight;
        if (room < 0) return false;
        std::vector<PlacedItem> packed, unpacked;
        for (const PlacedItem& p : lab.lightestFirst())
            if (s[p.place])
                packed.push_back(p);
            else if (p.item.value > 0)
                unpacked.push_back(p);
        // Without this, the size minus one below would wrap around.
        if (packed.empty()) return false;
        // Becomes, for each k, the least valuable packed item among those at least as far along as
        // k; on equal values the later one wins. Packed values 5, 3, 3, 7 give the third item for
        // the first three places and the fourth for the last.
        std::vector<PlacedItem> cheapest(packed);
        for (std::size_t k = packed.size() - 1; k-- > 0;)
            if (!(packed[k].item.value < cheapest[k + 1].item.value)) cheapest[k] = cheapest[k + 1];
        std::int64_t bestGain = 0;
        PlacedItem in{}, out{};
        std::size_t k = 0;
        // An unpacked item fits if the one leaving weighs at least its weight less the room: with
        // room 2, a weight of 7 needs one of 5 or more out. That bound only rises along the list,
        // so k never has to go back, and once no packed item reaches it no later candidate can fit
        // either.
        for (const PlacedItem& u : unpacked) {
            while (k < packed.size() && packed[k].item.weight < u.item.weight - room) ++k;
            if (k == packed.size()) break;
            // Strictly greater, so among equal gains the first and lightest incoming item stays.
            // The widening keeps the difference from overflowing.
            if (std::int64_t(u.item.value) - cheapest[k].item.value > bestGain) {
                bestGain = std::int64_t(u.item.value) - cheapest[k].item.value;
                in = u;
                out = cheapest[k];
            }
        }
        if (bestGain == 0) return false;
        put(s, t, out.place, false);
        put(s, t, in.place, true);
        return true;
    }

    // Bit k of the members stands for the k-th item of the side the subset was drawn from.
    struct Subset {
        std::int64_t weight, value;
        std::uint32_t members;
    };

    // Every subset no heavier than the room, by weight, ties in the order of a stable merge.
    static std::vector<Subset> subsets(const std::vector<std::uint32_t>& side,
                                       const std::vector<KnapsackItem>& items, std::int64_t room) {
        // Starts from the empty subset, then doubles the list item by item. Dropping a sum above
        // the room is sound because both sides hold only positive weights, so adding more could
        // never bring it back under.
        std::vector<Subset> all{{0, 0, 0}};
        for (std::uint32_t k = 0; k < side.size(); ++k) {
            std::vector<Subset> with;
            for (const Subset& s : all)
                if (s.weight + items[side[k]].weight <= room)
                    with.push_back({s.weight + items[side[k]].weight,
                                    s.value + items[side[k]].value, s.members | (1u << k)});
            std::vector<Subset> merged(all.size() + with.size());
            // Both ranges are already sorted, as the second is the first shifted by one weight. On
            // ties the merge takes from the first range, so subsets without item k precede those
            // with it and equal weights end up in rising order of mask.
            std::merge(all.begin(), all.end(), with.begin(), with.end(), merged.begin(),
                       [](const Subset& a, const Subset& b) { return a.weight < b.weight; });
            all.swap(merged);
        }
        return all;
    }

    // Chooses anew among the worst-ratio packed items and the best-ratio unpacked ones, up to the
    // width on each side, leaving the rest of the packing alone.
    bool repack(Selection& s, KnapsackTotals& t, unsigned width) {
        const auto& order = lab.ratioOrder();
        std::vector<std::uint32_t> in, out;
        for (auto i = order.rbegin(); i != order.rend() && in.size() < width; ++i)
            if (s[*i] && items[*i].weight > 0) in.push_back(*i);
        for (auto i = order.begin(); i != order.end() && out.size() < width; ++i)
            if (!s[*i] && items[*i].weight > 0 && items[*i].value > 0 &&
                items[*i].weight <= lab.capacity())
                out.push_back(*i);
        std::int64_t value = 0, weight = 0;
        for (std::uint32_t i : in) value += items[i].value, weight += items[i].weight;
        // The room once the whole frontier is taken out: capacity 30, packed weight 27 and a
        // frontier of 12 leave 15.
        const std::int64_t room = lab.capacity() - (t.weight - weight);
        const std::vector<Subset> keep = subsets(in, items, room);
        std::vector<Subset> add = subsets(out, items, room);
        // Each entry now offers the best value at its weight or less. Weights 0, 3, 4, 5 with
        // values 0, 9, 7, 9 turn the third into the subset of weight 3; the fourth keeps its own,
        // so equal values go to the heavier.
        for (std::size_t k = 1; k < add.size(); ++k)
            if (add[k].value < add[k - 1].value)
                add[k] = {add[k].weight, add[k - 1].value, add[k - 1].members};
        const Subset* kept = nullptr;
        const Subset* added = nullptr;
        // Kept subsets come in rising weight, so the space left for additions only shrinks and u
        // only moves down.
        std::size_t u = add.size();
        for (const Subset& p : keep) {
            while (u > 0 && add[u - 1].weight > room - p.weight) --u;
            if (u == 0) break;
            // The value starts at the frontier's own, so only a real gain counts, and among equal
            // totals the lightest kept subset stays.
            if (p.value + add[u - 1].value > value) {
                value = p.value + add[u - 1].value;
                kept = &p;
                added = &add[u - 1];
            }
        }
        if (!kept) return false;
        for (std::uint32_t k = 0; k < in.size(); ++k)
            if (!(kept->members >> k & 1u)) put(s, t, in[k], false);
        for (std::uint32_t k = 0; k < out.size(); ++k)
            if (added->members >> k & 1u) put(s, t, out[k], true);
        return true;
    }

    const LabInstance& lab;
    const std::vector<KnapsackItem>& items;
};

enum class Draw { spread, kinds, fewValues };

// Several words and blocks of items; a few kinds of item repeated, or values of 0, 5 and 10 only,
// so that many exchanges gain the same.
std::vector<KnapsackItem> randomItems(unsigned n, Draw draw) {
    std::vector<KnapsackItem> pool(1 + rng.indexBelow(5));
    std::vector<KnapsackItem> items(n);
    for (KnapsackItem& item : draw == Draw::kinds ? pool : items) {
        item.value = draw == Draw::fewValues ? static_cast<std::int32_t>(5 * rng.indexBelow(3))
                                             : static_cast<std::int32_t>(rng.indexBelow(70)) - 6;
        // The cast comes before the subtraction so that weights can go below zero, here from -3 to
        // 41.
        item.weight = static_cast<std::int32_t>(rng.indexBelow(45)) - 3;
    }
    if (draw == Draw::kinds)
        for (KnapsackItem& item : items) item = pool[rng.indexBelow(pool.size())];
    return items;
}

TEST(GreedyHandlings, MakeWhatThePlainStepsMake) {
    InstanceGuard guard;
    rng.setSeed(31);
    for (int trial = 0; trial < 600; ++trial) {
        // Every fourth trial may have up to 400 items, the others up to 70.
        const unsigned n = 1 + rng.indexBelow(trial % 4 == 0 ? 400 : 70);
        const Draw draw = trial >= 400     ? Draw::fewValues
                          : trial % 3 == 0 ? Draw::kinds
                                           : Draw::spread;
        const std::vector<KnapsackItem> items = randomItems(n, draw);
        std::int64_t total = 0;
        for (const KnapsackItem& item : items) total += std::max(0, item.weight);
        // Negative weights are left out of the total. A divisor of 1 gives room for every item,
        // larger ones a tighter knapsack, and every 17th trial a capacity even the empty selection
        // exceeds.
        const auto capacity = static_cast<std::int32_t>(
            trial % 17 == 0 ? -1 : total / static_cast<std::int64_t>(1 + rng.indexBelow(6)));
        loadInstance(items, capacity);
        const LabInstance lab = LabInstance::loaded();
        PlainGreedy plain(lab);
        // Width 0 turns the re-pack off.
        const unsigned width = std::vector<unsigned>{0, 1, 3, 8, 12}[trial % 5];
        // One repair serves all four draws, so anything it carried over from one selection to the
        // next would show as a mismatch.
        GreedyRepair repair(lab, width);
        const double share = rng.uniformReal();
        for (int draw = 0; draw < 4; ++draw) {
            Selection s(n, false);
            // The share of items set rises from 0 through 0.3 and 0.6 to 0.9.
            for (std::uint32_t i = 0; i < n; ++i) s[i] = rng.chance(draw * 0.3);
            Selection expected = s;
            plain.repair(expected, width);
            repair(s);
            ASSERT_EQ(genesOf(expected), genesOf(s)) << "trial " << trial << " draw " << draw;
        }
        LabAnswer answer(lab);
        for (const auto exchange :
             {OrderingDecoder::Exchange::no, OrderingDecoder::Exchange::yes}) {
            OrderingDecoder decode(lab, answer, exchange, width);
            Ordering o;
            o.assign(lab.ratioOrder().begin(), lab.ratioOrder().end());
            for (int draw = 0; draw < 3; ++draw) {
                // The first draw decodes the ratio order itself; later ones shuffle on from the
                // ordering before. The partner lies after k: with n = 5 and k = 2 it is place 3 or
                // 4.
                for (std::uint32_t k = 0; k + 1 < n && draw > 0; ++k)
                    if (rng.chance(share)) std::swap(o[k], o[k + 1 + rng.indexBelow(n - k - 1)]);
                o.invalidate();
                decode(o);
                Selection packing;
                const KnapsackTotals t =
                    plain.decode({o.begin(), o.end()}, packing,
                                 exchange == OrderingDecoder::Exchange::yes, width);
                LabAnswer one(lab);
                one.consider(packing, t);
                // A packing that does not fit scores 0 instead of its value.
                ASSERT_EQ(t.weight <= lab.capacity() ? double(t.value) : 0.0, o.fitness())
                    << "trial " << trial << " draw " << draw;
                // A fresh answer and decoder see this ordering alone, so nothing from earlier
                // draws enters the comparison of the two lines.
                LabAnswer mine(lab);
                OrderingDecoder again(lab, mine, exchange, width);
                Ordering same = o;
                same.invalidate();
                again(same);
                ASSERT_EQ(one.line(), mine.line()) << "trial " << trial << " draw " << draw;
            }
        }
    }
}

}  // namespace
