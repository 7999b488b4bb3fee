#include "optimum/shiftedRelaxation.h"

#include <algorithm>
#include <cstdint>

namespace {

using Wide = ShiftedRelaxation::Wide;
using Shifted = ShiftedRelaxation::Shifted;

// Where values and shifted weights stay below 2^32 the cross products stay below 2^64, and the
// partitions compare them far faster in 64 bits than wide; past that they take 128.
template <class Product>
bool richer(const Shifted& a, const Shifted& b) {
    return Product(a.value) * b.weight > Product(b.value) * a.weight;
}

// The choices a partition moved to the front of a range, and their sums: shifted weights stay
// below three times 2^40 and the choices far fewer than 2^20, so the sums fit in 64 bits.
struct Front {
    Shifted* end;
    std::uint64_t weight;
    std::uint64_t value;
};

// Moves the choices that `keep` holds to the front, in one pass without a branch on the outcome
// (which the ratios near the pivot leave unpredictable): each choice is swapped with the first
// not kept, and the front grows by one where it is kept.
template <class Keep>
Front moveToFront(Shifted* begin, Shifted* end, const Keep& keep) {
    Front front{begin, 0, 0};
    for (Shifted* next = begin; next != end; ++next) {
        const Shifted c = *next;
        const std::uint64_t kept = keep(c) ? 1 : 0;
        front.weight += c.weight * kept;
        front.value += c.value * kept;
        *next = *front.end;
        *front.end = c;
        front.end += kept;
    }
    return front;
}

// The median of three choices spread over the range: a pivot near the middle of the order on
// most ranges, and a range sorted either way is no worse than any other.
template <class Product>
Shifted pivotOf(const Shifted* begin, const Shifted* end) {
    const Shifted a = begin[0];
    const Shifted b = begin[(end - begin) / 2];
    const Shifted c = end[-1];
    if (richer<Product>(a, b)) return richer<Product>(b, c) ? b : (richer<Product>(a, c) ? c : a);
    return richer<Product>(a, c) ? a : (richer<Product>(b, c) ? c : b);
}

}  // namespace

ShiftedRelaxation::Optimum ShiftedRelaxation::solve(const std::vector<OpenChoice>& choices,
                                                    std::int64_t capacity, std::int64_t count,
                                                    std::int64_t shift) {
    Wide room = Wide(capacity) + Wide(shift) * count;
    Wide value = 0;
    double packed = 0;
    open.clear();
    std::uint64_t bits = 0;  // every bit set in a value or shifted weight
    for (const OpenChoice& c : choices) {
        if (c.weight + shift > 0) {
            open.push_back({static_cast<std::uint64_t>(c.value),
                            static_cast<std::uint64_t>(c.weight + shift)});
            bits |= open.back().value | open.back().weight;
            continue;
        }
        value += c.value;
        room -= c.weight + shift;
        packed += 1;
    }
    if (room < 0) return {false, 0, 0};
    if (bits >> 32 == 0) return split<std::uint64_t>(shift, room, value, packed);
    return split<Wide>(shift, room, value, packed);
}

template <class Product>
ShiftedRelaxation::Optimum ShiftedRelaxation::split(std::int64_t shift, Wide room, Wide value,
                                                    double packed) {
    Shifted* low = open.data();
    Shifted* high = open.data() + open.size();
    // Any ratio is a correct pivot; one not taken from the range is tried once only, as it need
    // not shrink the range.
    Pivot hint = firstPivot(shift);
    lastSplit.reset();
    while (low != high) {
        const Shifted pivot = hint ? *hint : pivotOf<Product>(low, high);
        hint.reset();
        const Front rich =
            moveToFront(low, high, [&](const Shifted& c) { return richer<Product>(c, pivot); });
        if (Wide(rich.weight) > room) {
            high = rich.end;
            continue;
        }
        value += rich.value;
        room -= rich.weight;
        packed += static_cast<double>(rich.end - low);
        // None left is richer than the pivot: those not poorer share its ratio. Taking them apart
        // only now keeps choices of one ratio from stalling the partitions.
        const Front equal = moveToFront(
            rich.end, high, [&](const Shifted& c) { return !richer<Product>(pivot, c); });
        if (Wide(equal.weight) > room) {
            // Choices of one ratio fill the room at that ratio whichever are taken whole.
            const double share = static_cast<double>(room) / static_cast<double>(equal.weight);
            lastSplit = OpenChoice{static_cast<std::int64_t>(pivot.value),
                                   static_cast<std::int64_t>(pivot.weight) - shift, 0};
            return {true,
                    value + room * pivot.value / pivot.weight,
                    packed + share * static_cast<double>(equal.end - rich.end),
                    value,
                    room,
                    pivot};
        }
        value += equal.value;
        room -= equal.weight;
        packed += static_cast<double>(equal.end - rich.end);
        low = equal.end;
    }
    return {true, value, packed, value, room};
}

ShiftedRelaxation::Pivot ShiftedRelaxation::firstPivot(std::int64_t shift) const {
    if (!lastSplit || lastSplit->weight + shift <= 0) return std::nullopt;
    return Shifted{static_cast<std::uint64_t>(lastSplit->value),
                   static_cast<std::uint64_t>(lastSplit->weight + shift)};
}
