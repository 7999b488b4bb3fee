#include "optimum/coreStates.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "optimum/searchResult.h"

namespace {

// A value times a weight, with room to spare.
__extension__ typedef __int128 Wide;

constexpr std::uint32_t noRecord = std::numeric_limits<std::uint32_t>::max();

// One decision that differs from the break packing, and the record of the one before it.
struct Record {
    std::uint32_t choice;
    std::uint32_t before;
};

struct State {
    std::int64_t weight;
    std::int64_t value;
    std::uint32_t record;  // the latest decision that differs from the break packing
};

}  // namespace

// The break packing takes every choice before the first that does not fit in ratio order. Choices
// before `front` stay packed and choices from `back` on stay out until they are decided, one at
// a time, `back` first. The states ascend in weight and strictly in value: none dominates another.
class CoreStates::Search {
  public:
    Search(const RatioSortedChoices& choices, std::int64_t capacity, std::int64_t incumbent,
           std::int64_t ceiling)
        : choices(choices), capacity(capacity), best(incumbent), ceiling(ceiling) {
        State start{0, 0, noRecord};
        while (back < choices.size() && start.weight + choices[back].weight <= capacity) {
            start.weight += choices[back].weight;
            start.value += choices[back].value;
            ++back;
        }
        front = initialBreak = back;
        states.push_back(start);
        settle();
    }

    // True when every state was decided or ruled out, or a packing reached the ceiling.
    bool run(const Deadline& deadline, std::uint64_t memoryBytes) {
        while (!states.empty() && (back < choices.size() || front > 0)) {
            if (states.size() >= 2 * statesAtLastPairing) pairWithFarChoices();
            if (best >= ceiling) return true;
            skipSettledChoices();
            if (back < choices.size() && !step(back, true, deadline, memoryBytes)) return false;
            if (!states.empty() && front > 0 && !step(front - 1, false, deadline, memoryBytes))
                return false;
        }
        return true;
    }

    // The largest value any packing not yet ruled out could reach.
    std::int64_t openBound() const {
        std::int64_t bound = best;
        for (const State& state : states) bound = std::max(bound, reachable(state));
        return bound;
    }

    // A better packing found elsewhere replaces the best found here, and a lower bound found
    // elsewhere becomes the ceiling.
    void adopt(const ChoiceSearch& incumbent) {
        ceiling = std::min(ceiling, incumbent.upperBound);
        if (incumbent.value <= best) return;
        best = incumbent.value;
        bestRecord.reset();
        bestFarChoice.reset();
        std::erase_if(states, [&](const State& state) { return reachable(state) <= best; });
    }

    bool improved() const { return bestRecord.has_value(); }
    std::int64_t bestValue() const { return best; }

    // The flags of the best packing found, in ratio order.
    std::vector<bool> bestTakenSorted() const {
        std::vector<bool> taken(choices.size(), false);
        for (std::size_t k = 0; k < initialBreak; ++k) taken[k] = true;
        for (std::uint32_t r = bestRecord.value_or(noRecord); r != noRecord; r = records[r].before)
            taken[records[r].choice] = !taken[records[r].choice];
        if (bestFarChoice) taken[*bestFarChoice] = !taken[*bestFarChoice];
        return taken;
    }

  private:
    // Each state either keeps its decision or takes the other one for choice k, the core's next
    // choice on one side; the two lists are merged by weight, and a state that weighs no less than
    // one kept and is worth no more is dropped. The core widens only once the merge is whole, so
    // that the states left by a failed allocation still match their bounds.
    void decide(std::size_t k, bool pack) {
        const std::int64_t weightChange = pack ? choices[k].weight : -choices[k].weight;
        const std::int64_t valueChange = pack ? choices[k].value : -choices[k].value;
        merged.clear();
        std::size_t kept = 0;
        std::size_t changed = 0;
        while (kept < states.size() || changed < states.size()) {
            State moved{};
            if (changed < states.size())
                moved = {states[changed].weight + weightChange, states[changed].value + valueChange,
                         states[changed].record};
            const bool takeMoved =
                kept == states.size() ||
                (changed < states.size() &&
                 (moved.weight < states[kept].weight ||
                  (moved.weight == states[kept].weight && moved.value > states[kept].value)));
            const State next = takeMoved ? moved : states[kept];
            if (takeMoved) {
                ++changed;
            } else {
                ++kept;
            }
            if (!merged.empty() && next.value <= merged.back().value) continue;
            merged.push_back(next);
            if (takeMoved) merged.back().record = addRecord(k, moved.record);
        }
        states.swap(merged);
        if (pack) {
            ++back;
        } else {
            --front;
        }
        settle();
    }

    // A choice whose other decision cannot lead past the best packing (the LP bound with that
    // decision forced is no more) keeps its break decision in every packing still sought: the
    // core passes over it instead of doubling the states with it.
    void skipSettledChoices() {
        while (back < choices.size() && flippedBound(back) <= best) ++back;
        while (front > 0 && flippedBound(front - 1) <= best) --front;
    }

    // The LP bound of the packings that take the other decision for choice k than the break
    // packing: packed, k's value on top of the bound with its weight less room; left out, the
    // bound with its weight more room (where it is packed whole) less its value.
    std::int64_t flippedBound(std::size_t k) const {
        const OpenChoice& c = choices[k];
        if (k < initialBreak) return choices.bound(0, capacity + c.weight) - c.value;
        if (c.weight > capacity) return std::numeric_limits<std::int64_t>::min();
        return c.value + choices.bound(0, capacity - c.weight);
    }

    void improve(const State& state, std::int64_t value, std::optional<std::size_t> farChoice) {
        best = value;
        bestRecord = state.record;
        bestFarChoice = farChoice;
    }

    // Better packings long before the core reaches them: each state that fits with the most
    // valuable single choice after the core that still fits, and each state that does not fit
    // without the least valuable single choice before the core that makes it fit. The states
    // ascend in weight, so one pass over the choices by weight serves them all.
    void pairWithFarChoices() {
        statesAtLastPairing = states.size();
        if (byWeight.empty()) {
            byWeight.resize(choices.size());
            for (std::size_t k = 0; k < byWeight.size(); ++k) byWeight[k] = k;
            std::sort(byWeight.begin(), byWeight.end(), [&](std::size_t a, std::size_t b) {
                return choices[a].weight < choices[b].weight;
            });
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
        std::erase_if(states, [&](const State& state) { return reachable(state) <= best; });
    }

    std::uint32_t addRecord(std::size_t choice, std::uint32_t before) {
        if (records.size() >= noRecord) throw std::bad_alloc();
        records.push_back({static_cast<std::uint32_t>(choice), before});
        return static_cast<std::uint32_t>(records.size() - 1);
    }

    // Takes the best packing among the states, then drops every state that cannot beat it.
    void settle() {
        for (const State& state : states) {
            if (state.weight > capacity || state.value <= best) continue;
            improve(state, state.value, std::nullopt);
        }
        std::erase_if(states, [&](const State& state) { return reachable(state) <= best; });
    }

    // Floor of the LP bound over the undecided choices: where the state fits, whatever is added
    // is worth at most the ratio of the first choice after the core per unit of weight, and what
    // is taken out at least that much; where it does not fit, at least the weight over the
    // capacity must come out, each unit worth at least the ratio of the last choice before it.
    std::int64_t reachable(const State& state) const {
        if (state.weight <= capacity) {
            if (back == choices.size()) return state.value;
            const std::int64_t room = capacity - state.weight;
            if (room < smallAmount) return filled(state.value, room, choices[back]);
            return narrowed(filled(Wide(state.value), Wide(room), choices[back]));
        }
        if (front == 0) return std::numeric_limits<std::int64_t>::min();
        const std::int64_t excess = state.weight - capacity;
        if (excess < smallAmount) return emptied(state.value, excess, choices[front - 1]);
        return narrowed(emptied(Wide(state.value), Wide(excess), choices[front - 1]));
    }

    // Values stay below 2^31, so below this an amount times a value fits in 64 bits and the
    // bounds need no wide division.
    static constexpr std::int64_t smallAmount = std::int64_t{1} << 31;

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
        decide(k, pack);
        return true;
    }

    // At most every state gives a new state and a record in one step: both are reserved ahead,
    // so that nothing grows inside the step, unless the old and new buffers held together while
    // they are moved would pass the limit.
    bool makeRoom(std::uint64_t memoryBytes) {
        const bool dropped =
            records.size() + states.size() > records.capacity() && dropDeadRecords(memoryBytes);
        const std::size_t count = states.size();
        const std::size_t recordsNeeded = records.size() + count;
        // Records still more than half full after the dead ones went would soon be swept again
        // for little: they grow as well, where the limit allows.
        const bool crowded = dropped && 2 * records.size() > records.capacity();
        const bool mustGrow = recordsNeeded > records.capacity();
        std::size_t recordsTarget =
            mustGrow || crowded ? std::max(recordsNeeded, 2 * records.capacity()) : 0;
        const std::size_t mergedTarget = 2 * count <= merged.capacity() ? 0 : 2 * count;
        const auto peak = [&] {
            return std::uint64_t{records.capacity() + recordsTarget} * sizeof(Record) +
                   std::uint64_t{states.capacity() + merged.capacity() + mergedTarget} *
                       sizeof(State);
        };
        if (peak() > memoryBytes && !mustGrow) recordsTarget = 0;
        if (peak() > memoryBytes) return false;
        records.reserve(recordsTarget);
        merged.reserve(mergedTarget);
        return true;
    }

    // Records that no state and not the best packing lead to are dropped and the rest moved
    // down in order, before the records grow: most states die on their bounds, and their records
    // would otherwise take most of the memory. A record only ever points to an earlier one, so a
    // single pass renumbers them; it needs four bytes a record while it runs. True when it ran.
    bool dropDeadRecords(std::uint64_t memoryBytes) {
        const std::uint64_t peak =
            std::uint64_t{records.capacity()} * sizeof(Record) +
            std::uint64_t{records.size()} * sizeof(std::uint32_t) +
            std::uint64_t{states.capacity() + merged.capacity()} * sizeof(State);
        if (peak > memoryBytes) return false;
        std::vector<std::uint32_t> renumbered(records.size(), noRecord);
        constexpr std::uint32_t live = 0;
        const auto mark = [&](std::uint32_t r) {
            for (; r != noRecord && renumbered[r] == noRecord; r = records[r].before)
                renumbered[r] = live;
        };
        for (const State& state : states) mark(state.record);
        if (bestRecord) mark(*bestRecord);
        std::uint32_t next = 0;
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (renumbered[r] == noRecord) continue;
            const Record record = records[r];
            records[next] = {record.choice,
                             record.before == noRecord ? noRecord : renumbered[record.before]};
            renumbered[r] = next++;
        }
        records.resize(next);
        const auto moved = [&](std::uint32_t r) { return r == noRecord ? r : renumbered[r]; };
        for (State& state : states) state.record = moved(state.record);
        if (bestRecord) bestRecord = moved(*bestRecord);
        return true;
    }

    const RatioSortedChoices& choices;
    std::int64_t capacity;
    std::int64_t best;
    std::int64_t ceiling;  // no packing is worth more
    std::optional<std::uint32_t> bestRecord;
    std::optional<std::size_t> bestFarChoice;  // toggled on top of the best record's packing
    std::size_t statesAtLastPairing = 0;
    std::vector<std::size_t> byWeight;  // every choice, lightest first, once pairing needs it
    std::size_t back = 0;
    std::size_t front = 0;
    std::size_t initialBreak = 0;
    std::vector<State> states;
    std::vector<State> merged;
    std::vector<Record> records;
};

CoreStates::CoreStates(const RatioSortedChoices& choices, std::int64_t capacity)
    : choices(choices), capacity(capacity) {}

CoreStates::~CoreStates() = default;

ChoiceSearch CoreStates::advance(const ChoiceSearch& incumbent, const Deadline& deadline,
                                 std::uint64_t memoryBytes) {
    if (search)
        search->adopt(incumbent);
    else
        search = std::make_unique<Search>(choices, capacity, incumbent.value, incumbent.upperBound);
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
