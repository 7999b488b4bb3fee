#include "optimum/coreStates.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "optimum/roomGains.h"
#include "optimum/searchResult.h"

namespace {

// A value times a weight, with room to spare.
__extension__ typedef __int128 Wide;

constexpr std::uint32_t noRecord = std::numeric_limits<std::uint32_t>::max();

// Heavier than any state, with room for a choice's weight either way.
constexpr std::int64_t unreachableWeight = std::numeric_limits<std::int64_t>::max() / 4;

// The decisions are made in blocks of this many, and a state keeps the decisions of the block
// still open as flags beside it: a record is written only when a block closes, for the states
// that differ from the break packing in it.
constexpr std::size_t blockDecisions = 32;

// The gains in whole choices are tabled again, as a block closes, once this many states per
// choice have been merged since they last were: tabling them costs about as much as merging a
// few states per choice.
constexpr std::uint64_t mergedPerGains = 256;

// The decisions of a closed block that differ from the break packing, and the record of an
// earlier block that goes on from there.
struct Record {
    std::uint32_t flips;  // bit i: the block's decision i differs
    std::uint32_t before;
    std::uint32_t block;
};

struct State {
    std::int64_t weight;
    std::int64_t value;
    std::uint32_t flips;   // in the block still open
    std::uint32_t record;  // the latest closed block in which the state differs
};

// Whether a state's bound can beat the best packing, from the few numbers it needs, held apart
// from the search so that the merge keeps them in registers. With no choice left on a side, its
// ratio is 0 (nothing more to add) or infinite (nothing more to take out). The products of two
// edge numbers are Products: 64-bit where they fit, so that the bound multiplies in one step.
template <class Product>
struct Prospect {
    std::int64_t capacity;
    std::int64_t beating;  // the least value that beats the best packing
    std::int64_t addedValue, addedWeight;
    std::int64_t droppedValue, droppedWeight;
    std::int64_t lightestAdded;  // above the capacity where nothing is left to add
    // For the room below the lightest added: the products that do not depend on the state.
    Wide lightestGain;
    Product droppedPerAdded, bothWeights;
    const RoomGains* gains;

    Prospect(std::int64_t capacity, std::int64_t beating, std::int64_t addedValue,
             std::int64_t addedWeight, std::int64_t droppedValue, std::int64_t droppedWeight,
             std::int64_t lightestAdded, const RoomGains& gains)
        : capacity(capacity),
          beating(beating),
          addedValue(addedValue),
          addedWeight(addedWeight),
          droppedValue(droppedValue),
          droppedWeight(droppedWeight),
          lightestAdded(lightestAdded),
          lightestGain(Wide(lightestAdded) * addedValue * droppedWeight),
          droppedPerAdded(static_cast<Product>(Wide(droppedValue) * addedWeight)),
          bothWeights(static_cast<Product>(Wide(addedWeight) * droppedWeight)),
          gains(&gains) {}

    bool operator()(const State& state) const { return operator()(state.weight, state.value); }

    bool operator()(std::int64_t weight, std::int64_t value) const {
        return byRatio(weight, value) && gains->atMost(capacity - weight) >= beating - value;
    }

    bool byRatio(std::int64_t weight, std::int64_t value) const {
        if (weight <= capacity) {
            const std::int64_t missing = beating - value;
            if (missing <= 0) return true;
            const std::int64_t room = capacity - weight;
            if (room >= lightestAdded)
                return Wide(room) * addedValue >= Wide(missing) * addedWeight;
            return lightestGain - Wide(lightestAdded - room) * droppedPerAdded >=
                   Wide(missing) * bothWeights;
        }
        const std::int64_t spare = value - beating;
        return spare >= 0 && Wide(weight - capacity) * droppedValue <= Wide(spare) * droppedWeight;
    }
};

// What one decision does to the states that take it.
struct Change {
    std::int64_t weight;
    std::int64_t value;
    std::uint32_t flip;
};

// Where a packing came from: the flags of the decisions of one block, the records before them,
// and one choice toggled on top where a far choice was paired with it.
struct Origin {
    std::uint32_t flips;
    std::uint32_t record;
    std::uint32_t block;
    std::optional<std::size_t> farChoice;
};

// The states in one array with room to merge them in place: each merge reads them from one end
// of the array and writes its result from the other end on, the next merge the other way round,
// with one slot at each end for a state lighter or heavier than any. A merge takes from each of
// its two lists of `size()` states (the states as they are and as changed) at most `size()`, so
// it never writes over what it has still to read when the array holds twice the states and two.
class StateStore {
  public:
    std::span<State> states() { return {slots.get() + first, count}; }
    std::span<const State> states() const { return {slots.get() + first, count}; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::size_t capacity() const { return slotCount; }

    void push(const State& state) {
        if (first + count + 1 >= slotCount) moveTo(2 * slotCount + 2);
        slots[first + count++] = state;
    }

    // Keeps the states that pass `keep`, in their order.
    template <class Keep>
    void keepOnly(const Keep& keep) {
        const std::span<State> all = states();
        count = static_cast<std::size_t>(
            std::remove_if(all.begin(), all.end(), [&](const State& s) { return !keep(s); }) -
            all.begin());
    }

    // The same states at the top of a new array of `slotsWanted` (twice the states and two).
    void moveTo(std::size_t slotsWanted) {
        std::unique_ptr<State[]> moved(new State[slotsWanted]);
        std::copy_n(slots.get() + first, count, moved.get() + slotsWanted - 1 - count);
        slots = std::move(moved);
        slotCount = slotsWanted;
        first = slotsWanted - 1 - count;
    }

    // Where the next merge reads and writes: up from the bottom of the array when the states
    // are at its top, ended there by `heaviest`, and otherwise down from the top, with
    // `lightest` below them.
    struct Merge {
        const State* states;
        State* out;
        bool upward;
    };

    Merge beforeMerge(const State& lightest, const State& heaviest) {
        const bool atTop = first + count + 1 == slotCount;
        if (!atTop && first != 1) {  // some states were dropped since the last merge
            const std::size_t top = slotCount - 1 - count;
            std::memmove(slots.get() + top, slots.get() + first, count * sizeof(State));
            first = top;
        }
        if (first + count + 1 == slotCount) {
            slots[slotCount - 1] = heaviest;
            return {slots.get() + first, slots.get() + 1, true};
        }
        slots[0] = lightest;
        return {slots.get() + first, slots.get() + slotCount - 2, false};
    }

    void afterMerge(const State* begin, const State* end) {
        first = static_cast<std::size_t>(begin - slots.get());
        count = static_cast<std::size_t>(end - begin);
    }

  private:
    std::unique_ptr<State[]> slots;
    std::size_t slotCount = 0;
    std::size_t first = 0;
    std::size_t count = 0;
};

}  // namespace

// The break packing takes every choice before the first that does not fit in ratio order. Choices
// before `front` stay packed and choices from `back` on stay out until they are decided, one at
// a time, `back` first. The states ascend in weight and strictly in value: none dominates another.
class CoreStates::Search {
  public:
    Search(const RatioSortedChoices& choices, std::int64_t capacity, std::int64_t incumbent,
           std::int64_t ceiling, Compaction compaction)
        : choices(choices),
          capacity(capacity),
          ceiling(ceiling),
          compaction(compaction),
          smallAmount(smallAmountFor(choices)) {
        setBest(incumbent);
        decided.reserve(choices.size());  // each choice is decided once at most: no growth later
        lightestFrom.resize(choices.size());
        for (std::size_t k = choices.size(); k-- > 0;)
            lightestFrom[k] = k + 1 < choices.size()
                                  ? std::min(choices[k].weight, lightestFrom[k + 1])
                                  : choices[k].weight;
        State start{0, 0, 0, noRecord};
        while (back < choices.size() && start.weight + choices[back].weight <= capacity) {
            start.weight += choices[back].weight;
            start.value += choices[back].value;
            ++back;
        }
        front = initialBreak = back;
        store.push(start);
        settle();
    }

    // True when every state was decided or ruled out, or a packing reached the ceiling.
    bool run(const Deadline& deadline, std::uint64_t memoryBytes) {
        while (!store.empty() && (back < choices.size() || front > 0)) {
            if (store.size() >= 2 * statesAtLastPairing) pairWithFarChoices();
            if (best >= ceiling) return true;
            skipSettledChoices();
            if (back < choices.size() && !step(back, true, deadline, memoryBytes)) return false;
            if (!store.empty() && front > 0 && !step(front - 1, false, deadline, memoryBytes))
                return false;
        }
        return true;
    }

    // The largest value any packing not yet ruled out could reach.
    std::int64_t openBound() const {
        std::int64_t bound = best;
        for (const State& state : store.states()) bound = std::max(bound, reachable(state));
        return bound;
    }

    // A better packing found elsewhere replaces the best found here, and a lower bound found
    // elsewhere becomes the ceiling.
    void adopt(const ChoiceSearch& incumbent) {
        ceiling = std::min(ceiling, incumbent.upperBound);
        if (incumbent.value <= best) return;
        setBest(incumbent.value);
        bestOrigin.reset();
        dropHopelessStates();
    }

    bool improved() const { return bestOrigin.has_value(); }
    std::int64_t bestValue() const { return best; }

    // The flags of the best packing found, in ratio order.
    std::vector<bool> bestTakenSorted() const {
        std::vector<bool> taken(choices.size(), false);
        for (std::size_t k = 0; k < initialBreak; ++k) taken[k] = true;
        if (!bestOrigin) return taken;
        const auto toggle = [&](std::uint32_t flips, std::uint32_t block) {
            for (std::size_t i = 0; i < blockDecisions; ++i) {
                if (!((flips >> i) & 1)) continue;
                const std::uint32_t k = decided[block * blockDecisions + i];
                taken[k] = !taken[k];
            }
        };
        toggle(bestOrigin->flips, bestOrigin->block);
        for (std::uint32_t r = bestOrigin->record; r != noRecord; r = records[r].before)
            toggle(records[r].flips, records[r].block);
        if (bestOrigin->farChoice) taken[*bestOrigin->farChoice] = !taken[*bestOrigin->farChoice];
        return taken;
    }

  private:
    // Each state either keeps its decision or takes the other one for choice k, the core's next
    // choice on one side; the two lists are merged by weight, and a state that weighs no less than
    // one kept and is worth no more is dropped, as is one whose bound cannot beat the best packing
    // (one dominated by a state dropped on its bound has no better bound). The core has widened
    // before the merge, so the bounds are those of the choices still undecided after it.
    template <class Product>
    void decide(std::size_t k, bool pack) {
        const std::int64_t weightChange = pack ? choices[k].weight : -choices[k].weight;
        const std::int64_t valueChange = pack ? choices[k].value : -choices[k].value;
        const std::uint32_t flip = std::uint32_t{1} << openDecisions++;
        decided.push_back(static_cast<std::uint32_t>(k));
        if (pack) {
            ++back;
        } else {
            --front;
        }
        const std::int64_t bestBefore = best;
        const Change change{weightChange, valueChange, flip};
        // The states are ended by one lighter or heavier than any other, so that the merge takes
        // from each list exactly its states and needs no test of which one ran out.
        const StateStore::Merge places =
            store.beforeMerge({-unreachableWeight, -unreachableWeight, 0, noRecord},
                              {unreachableWeight, 0, 0, noRecord});
        if (places.upward)
            store.afterMerge(places.out, merge<true, Product>(places, change));
        else
            store.afterMerge(merge<false, Product>(places, change) + 1, places.out + 1);
        // The states kept before a better packing turned up in this merge face it too.
        if (best > bestBefore) dropHopelessStates();
    }

    // A state that fits and beats the best becomes the best, and the test of the others follows.
    template <class Product>
    void takeBetter(const State& state, Prospect<Product>& promising) {
        if (state.weight > capacity || state.value <= best) return;
        improve(state, state.value, {});
        promising.beating = beating;
    }

    // The state taken is picked field by field, without a branch: the merge's outcomes are as
    // good as random, and branches on them would be guessed wrong half the time. For the same
    // reason every state is written and counted only where it stays. The fields stay apart
    // until written, so that the compiler keeps them in registers.
    template <bool upward>
    static bool movedFirst(std::int64_t movedWeight, std::int64_t movedValue, const State& kept) {
        if constexpr (upward)
            return (movedWeight < kept.weight) |
                   ((movedWeight == kept.weight) & (movedValue > kept.value));
        return (movedWeight > kept.weight) |
               ((movedWeight == kept.weight) & (movedValue < kept.value));
    }

    // Upward, lightest first, a state is dominated where the last one kept is worth as much;
    // downward, heaviest first, where the next one of the other list (the heaviest of it that
    // weighs no more) is, and of two that weigh the same the one worth less goes first.
    // Returns the slot after the last written, upward, and before it, downward.
    template <bool upward, class Product>
    State* merge(const StateStore::Merge& places, const Change& change) {
        const std::size_t count = store.size();
        constexpr std::ptrdiff_t step = upward ? 1 : -1;
        const State* kept = upward ? places.states : places.states + count - 1;
        const State* changed = kept;
        State* out = places.out;
        std::int64_t lastValue = std::numeric_limits<std::int64_t>::min();
        Prospect<Product> promising = prospect<Product>();
        for (std::size_t taken = 0; taken < 2 * count; ++taken) {
            const std::int64_t movedWeight = changed->weight + change.weight;
            const std::int64_t movedValue = changed->value + change.value;
            const bool takeMoved = movedFirst<upward>(movedWeight, movedValue, *kept);
            const std::int64_t weight = takeMoved ? movedWeight : kept->weight;
            const std::int64_t value = takeMoved ? movedValue : kept->value;
            const std::uint32_t flips = takeMoved ? changed->flips | change.flip : kept->flips;
            const std::uint32_t record = takeMoved ? changed->record : kept->record;
            changed += takeMoved ? step : 0;
            kept += takeMoved ? 0 : step;
            if (weight <= capacity && value > best)
                takeBetter({weight, value, flips, record}, promising);
            std::int64_t dominating = lastValue;
            if constexpr (!upward)
                dominating = takeMoved ? kept->value : changed->value + change.value;
            const bool stays = (value > dominating) & promising(weight, value);
            out->weight = weight;
            out->value = value;
            out->flips = flips;
            out->record = record;
            out += stays ? step : 0;
            if constexpr (upward) lastValue = stays ? value : lastValue;
        }
        return out;
    }

    // A choice whose other decision cannot lead past the best packing (the LP bound with that
    // decision forced is no more) keeps its break decision in every packing still sought: the
    // core passes over it instead of doubling the states with it.
    void skipSettledChoices() {
        while (back < choices.size() && flippedBound(back) <= best) ++back;
        while (front > 0 && flippedBound(front - 1) <= best) --front;
    }

    std::int64_t flippedBound(std::size_t k) const {
        return choices.otherDecisionBound(k, capacity, initialBreak);
    }

    void setBest(std::int64_t value) {
        best = value;
        beating = choices.roundedDown(value) + choices.valueStep();
    }

    void improve(const State& state, std::int64_t value, std::optional<std::size_t> farChoice) {
        setBest(value);
        bestOrigin = Origin{state.flips, state.record, openBlock, farChoice};
    }

    // Better packings long before the core reaches them: each state that fits with the most
    // valuable single choice after the core that still fits, and each state that does not fit
    // without the least valuable single choice before the core that makes it fit. The states
    // ascend in weight, so one pass over the choices by weight serves them all.
    void pairWithFarChoices() {
        statesAtLastPairing = store.size();
        const std::span<const State> states = store.states();
        if (byWeight.empty()) {
            // Sorted as pairs side by side, so that no comparison reaches into the choices.
            std::vector<std::pair<std::int64_t, std::size_t>> weighed;
            weighed.reserve(choices.size());
            for (std::size_t k = 0; k < choices.size(); ++k)
                weighed.emplace_back(choices[k].weight, k);
            std::sort(weighed.begin(), weighed.end());
            byWeight.reserve(weighed.size());
            for (const auto& [weight, k] : weighed) byWeight.push_back(k);
        }
        std::vector<std::size_t> far;
        std::vector<std::size_t> near;
        for (std::size_t k : byWeight) {
            if (k >= back) far.push_back(k);
            if (k < front) near.push_back(k);
        }
        std::optional<std::size_t> bestFitting;
        std::size_t next = 0;
        for (std::size_t s = states.size(); s-- > 0;) {
            const State& state = states[s];
            if (state.weight > capacity) continue;
            for (; next < far.size() && choices[far[next]].weight <= capacity - state.weight;
                 ++next)
                if (!bestFitting || choices[far[next]].value > choices[*bestFitting].value)
                    bestFitting = far[next];
            if (bestFitting && state.value + choices[*bestFitting].value > best)
                improve(state, state.value + choices[*bestFitting].value, bestFitting);
        }

        // cheapestFrom[i]: the least valuable of near[i..], all heavy enough once near[i] is.
        std::vector<std::size_t> cheapestFrom(near.size());
        for (std::size_t i = near.size(); i-- > 0;)
            cheapestFrom[i] = i + 1 < near.size() && choices[near[cheapestFrom[i + 1]]].value <
                                                         choices[near[i]].value
                                  ? cheapestFrom[i + 1]
                                  : i;
        std::size_t first = 0;
        for (const State& state : states) {
            if (state.weight <= capacity) continue;
            while (first < near.size() && choices[near[first]].weight < state.weight - capacity)
                ++first;
            if (first == near.size()) break;
            const std::size_t k = near[cheapestFrom[first]];
            if (state.value - choices[k].value > best)
                improve(state, state.value - choices[k].value, k);
        }
        dropHopelessStates();
    }

    // The open block's flags go into a record for every state that differs in it.
    void closeBlock() {
        for (State& state : store.states()) {
            if (state.flips == 0) continue;
            state.record = addRecord(state.flips, state.record);
            state.flips = 0;
        }
        ++openBlock;
        openDecisions = 0;
    }

    std::uint32_t addRecord(std::uint32_t flips, std::uint32_t before) {
        if (records.size() >= noRecord) throw std::bad_alloc();
        records.push_back({flips, before, openBlock});
        return static_cast<std::uint32_t>(records.size() - 1);
    }

    // Takes the best packing among the states, then drops every state that cannot beat it.
    void settle() {
        for (const State& state : store.states()) {
            if (state.weight > capacity || state.value <= best) continue;
            improve(state, state.value, std::nullopt);
        }
        dropHopelessStates();
    }

    void dropHopelessStates() {
        if (narrowProducts())
            store.keepOnly(prospect<std::int64_t>());
        else
            store.keepOnly(prospect<Wide>());
    }

    // Floor of the LP bound over the undecided choices: where the state fits, whatever is added
    // is worth at most the ratio of the first choice after the core per unit of weight, and what
    // is taken out at least that much; where it does not fit, at least the weight over the
    // capacity must come out, each unit worth at least the ratio of the last choice before it.
    std::int64_t reachable(const State& state) const {
        if (state.weight <= capacity) {
            if (back == choices.size()) return state.value;
            const std::int64_t room = capacity - state.weight;
            if (room < lightestFrom[back]) return wholeAdded(state.value, room);
            if (room < smallAmount) return filled(state.value, room, choices[back]);
            return narrowed(filled(Wide(state.value), Wide(room), choices[back]));
        }
        if (front == 0) return std::numeric_limits<std::int64_t>::min();
        const std::int64_t excess = state.weight - capacity;
        if (excess < smallAmount) return emptied(state.value, excess, choices[front - 1]);
        return narrowed(emptied(Wide(state.value), Wide(excess), choices[front - 1]));
    }

    // reachable(state) > best for the core as it is, without its division: the bound reaches
    // the least multiple of the value step above the best exactly when the amount added (or taken
    // out) times the edge choice's value reaches (or stays within) the value missing (or to
    // spare) times its weight.
    template <class Product>
    Prospect<Product> prospect() const {
        const bool adding = back < choices.size();
        const bool dropping = front > 0;
        return {capacity,
                beating,
                adding ? choices[back].value : 0,
                adding ? choices[back].weight : 1,
                dropping ? choices[front - 1].value : 1,
                dropping ? choices[front - 1].weight : 0,
                adding ? lightestFrom[back] : capacity + 1,
                gains};
    }

    // Whether the products of two of the core's edge numbers fit in 64 bits.
    bool narrowProducts() const {
        const auto fits = [](Wide x) {
            return x <= std::numeric_limits<std::int64_t>::max() &&
                   x >= std::numeric_limits<std::int64_t>::min();
        };
        const Prospect<Wide> wide = prospect<Wide>();
        return fits(wide.droppedPerAdded) && fits(wide.bothWeights);
    }

    // The gains in whole choices from the choices still undecided, less those that keep their
    // break decision in every packing worth reaching. The undecided choices only become fewer
    // and those that keep their decision more, so gains tabled earlier stay valid, only looser.
    void refreshGains() {
        std::vector<OpenChoice> added;
        std::vector<OpenChoice> takenOut;
        for (std::size_t k = back; k < choices.size(); ++k)
            if (flippedBound(k) > best) added.push_back(choices[k]);
        for (std::size_t k = 0; k < front; ++k)
            if (flippedBound(k) > best) takenOut.push_back(choices[k]);
        const std::span<const State> states = store.states();
        gains = RoomGains(added, takenOut, capacity - states.back().weight,
                          capacity - states.front().weight);
        mergedSinceGains = 0;
    }

    // Where no choice after the core fits in the room, one can only be added with more weight
    // taken out before the core, each unit worth at least the ratio there: the best is the
    // lightest one added at the ratio of the first, and what it weighs beyond the room taken out.
    std::int64_t wholeAdded(std::int64_t value, std::int64_t room) const {
        if (front == 0) return value;
        const OpenChoice& added = choices[back];
        const OpenChoice& dropped = choices[front - 1];
        const std::int64_t lightest = lightestFrom[back];
        const Wide gain = Wide(lightest) * added.value * dropped.weight -
                          Wide(lightest - room) * dropped.value * added.weight;
        if (gain <= 0) return value;
        return narrowed(
            choices.roundedDown(Wide(value) + gain / (Wide(added.weight) * dropped.weight)));
    }

    // Below this an amount times any value fits in 64 bits and the bounds need no wide division:
    // 2^31 and more where values stay below 2^31.
    static std::int64_t smallAmountFor(const RatioSortedChoices& choices) {
        std::int64_t richest = 1;
        for (std::size_t k = 0; k < choices.size(); ++k)
            richest = std::max(richest, choices[k].value);
        return (std::int64_t{1} << 62) / richest;
    }

    template <class Number>
    Number filled(Number value, Number room, const OpenChoice& c) const {
        return choices.roundedDown(value + room * c.value / c.weight);
    }

    template <class Number>
    Number emptied(Number value, Number excess, const OpenChoice& c) const {
        return choices.roundedDown(value - (excess * c.value + c.weight - 1) / c.weight);
    }

    // A bound past the 64-bit range says no more than the range's end.
    static std::int64_t narrowed(Wide bound) {
        constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
        constexpr std::int64_t high = std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(std::clamp<Wide>(bound, low, high));
    }

    bool step(std::size_t k, bool pack, const Deadline& deadline, std::uint64_t memoryBytes) {
        if (deadline.passed() || !makeRoom(memoryBytes)) return false;
        if (openDecisions == blockDecisions) {
            if (mergedSinceGains >= mergedPerGains * choices.size()) refreshGains();
            closeBlock();
            if (compaction == Compaction::atEveryBlockClose) dropDeadRecords(memoryBytes);
        }
        mergedSinceGains += store.size();
        // The edge choices change with the decision; where the products of their numbers fit in
        // 64 bits the merge forms them there.
        if (narrowProducts())
            decide<std::int64_t>(k, pack);
        else
            decide<Wide>(k, pack);
        return true;
    }

    // At most every state gives a new state in one step, and a record where the step closes a
    // block: both are reserved ahead, so that nothing grows inside the step, unless the old and
    // new arrays held together while they are moved would pass the limit. The states' array
    // grows by half at a time, or just enough where that is all the limit allows.
    bool makeRoom(std::uint64_t memoryBytes) {
        const std::size_t count = store.size();
        const std::size_t newRecords = openDecisions == blockDecisions ? count : 0;
        const bool dropped =
            records.size() + newRecords > records.capacity() && dropDeadRecords(memoryBytes);
        const std::size_t recordsNeeded = records.size() + newRecords;
        // Records still more than half full after the dead ones went would soon be swept again
        // for little: they grow as well, where the limit allows.
        const bool crowded = dropped && 2 * records.size() > records.capacity();
        const bool mustGrow = recordsNeeded > records.capacity();
        std::size_t recordsTarget =
            mustGrow || crowded ? std::max(recordsNeeded, 2 * records.capacity()) : 0;
        const std::size_t slotsNeeded = 2 * count + 2;
        std::size_t slotsTarget =
            slotsNeeded <= store.capacity()
                ? 0
                : std::max(slotsNeeded, store.capacity() + store.capacity() / 2);
        const auto peak = [&] {
            return std::uint64_t{records.capacity() + recordsTarget} * sizeof(Record) +
                   std::uint64_t{store.capacity() + slotsTarget} * sizeof(State);
        };
        if (peak() > memoryBytes && slotsTarget > slotsNeeded) slotsTarget = slotsNeeded;
        if (peak() > memoryBytes && !mustGrow) recordsTarget = 0;
        if (peak() > memoryBytes) return false;
        records.reserve(recordsTarget);
        if (slotsTarget > 0) store.moveTo(slotsTarget);
        return true;
    }

    // Records that no state and not the best packing lead to are dropped and the rest moved
    // down in order, before the records grow: most states die on their bounds, and their records
    // would otherwise take most of the memory. A record only ever points to an earlier one, so a
    // single pass renumbers them; it needs four bytes a record while it runs. True when it ran.
    bool dropDeadRecords(std::uint64_t memoryBytes) {
        const std::uint64_t peak = std::uint64_t{records.capacity()} * sizeof(Record) +
                                   std::uint64_t{records.size()} * sizeof(std::uint32_t) +
                                   std::uint64_t{store.capacity()} * sizeof(State);
        if (peak > memoryBytes) return false;
        std::vector<std::uint32_t> renumbered(records.size(), noRecord);
        constexpr std::uint32_t live = 0;
        const auto mark = [&](std::uint32_t r) {
            for (; r != noRecord && renumbered[r] == noRecord; r = records[r].before)
                renumbered[r] = live;
        };
        for (const State& state : store.states()) mark(state.record);
        if (bestOrigin) mark(bestOrigin->record);
        std::uint32_t next = 0;
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (renumbered[r] == noRecord) continue;
            const Record record = records[r];
            records[next] = {record.flips,
                             record.before == noRecord ? noRecord : renumbered[record.before],
                             record.block};
            renumbered[r] = next++;
        }
        records.resize(next);
        const auto moved = [&](std::uint32_t r) { return r == noRecord ? r : renumbered[r]; };
        for (State& state : store.states()) state.record = moved(state.record);
        if (bestOrigin) bestOrigin->record = moved(bestOrigin->record);
        if (compaction == Compaction::atEveryBlockClose) checkRecordIndexes();
        return true;
    }

    // What the tests' compaction leaves must hold up: every link leads to an earlier record, and
    // every state and the best packing to a record that is there.
    void checkRecordIndexes() const {
        const auto fails = [](std::uint32_t r, std::size_t end) {
            return r != noRecord && r >= end;
        };
        bool broken = bestOrigin && fails(bestOrigin->record, records.size());
        for (std::size_t r = 0; r < records.size(); ++r) broken |= fails(records[r].before, r);
        for (const State& state : store.states()) broken |= fails(state.record, records.size());
        if (broken) throw std::logic_error("core states: a record index left pointing astray");
    }

    const RatioSortedChoices& choices;
    std::int64_t capacity;
    std::int64_t best = 0;
    std::int64_t beating = 0;  // the least value a packing must reach to beat the best
    std::int64_t ceiling;      // no packing is worth more
    Compaction compaction;
    std::int64_t smallAmount;
    std::optional<Origin> bestOrigin;
    std::size_t statesAtLastPairing = 0;
    std::vector<std::size_t> byWeight;  // every choice, lightest first, once pairing needs it
    std::size_t back = 0;
    std::size_t front = 0;
    std::size_t initialBreak = 0;
    std::vector<std::int64_t> lightestFrom;  // the lightest weight of the choices from k on
    std::vector<std::uint32_t> decided;      // the choice of every decision, in order
    std::uint32_t openBlock = 0;
    std::size_t openDecisions = 0;  // made in the open block
    StateStore store;
    std::vector<Record> records;
    RoomGains gains;
    std::uint64_t mergedSinceGains = 0;
};

CoreStates::CoreStates(const RatioSortedChoices& choices, std::int64_t capacity,
                       Compaction compaction)
    : choices(choices), capacity(capacity), compaction(compaction) {}

CoreStates::~CoreStates() = default;

ChoiceSearch CoreStates::advance(const ChoiceSearch& incumbent, const Deadline& deadline,
                                 std::uint64_t memoryBytes) {
    if (search)
        search->adopt(incumbent);
    else
        search = std::make_unique<Search>(choices, capacity, incumbent.value, incumbent.upperBound,
                                          compaction);
    bool complete = false;
    try {
        complete = search->run(deadline, memoryBytes);
    } catch (const std::bad_alloc&) {
        // A limit above what the machine can give: what was found so far still holds.
    }
    return searchResult(choices, incumbent, *search, complete);
}

ChoiceSearch CoreStates::solve(const RatioSortedChoices& choices, std::int64_t capacity,
                               const ChoiceSearch& incumbent, const Deadline& deadline,
                               std::uint64_t memoryBytes) {
    return CoreStates(choices, capacity).advance(incumbent, deadline, memoryBytes);
}
