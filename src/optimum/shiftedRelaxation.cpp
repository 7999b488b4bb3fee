#include "optimum/shiftedRelaxation.h"

#include <utility>

namespace {

using Wide = ShiftedRelaxation::Wide;
using Shifted = ShiftedRelaxation::Shifted;

// Values are at most 2^31 and shifted weights at most three times that: the cross products stay
// below 2^64, and the partitions compare them far faster in 64 bits than wide.
bool richer(const Shifted& a, const Shifted& b) { return a.value * b.weight > b.value * a.weight; }

// What a partition around a pivot found: [begin, richEnd) worth more per unit of weight than the
// pivot, [richEnd, poorBegin) as much, [poorBegin, end) less, with the weights and values of the
// first two parts.
struct Parts {
    Shifted* richEnd;
    Shifted* poorBegin;
    Wide richWeight, richValue, equalWeight, equalValue;
};

// One pass, three ways (Dijkstra's flag), summing as it goes: where many choices share a ratio a
// two-way partition would make no progress on them.
Parts partition(Shifted* begin, Shifted* end, Shifted pivot) {
    Parts parts{begin, end, 0, 0, 0, 0};
    Shifted* next = begin;
    while (next != parts.poorBegin) {
        const Shifted c = *next;
        if (richer(c, pivot)) {
            parts.richWeight += c.weight;
            parts.richValue += c.value;
            std::swap(*parts.richEnd++, *next++);
        } else if (richer(pivot, c)) {
            std::swap(*--parts.poorBegin, *next);
        } else {
            parts.equalWeight += c.weight;
            parts.equalValue += c.value;
            ++next;
        }
    }
    return parts;
}

// The median of three choices spread over the range: a pivot near the middle of the order on
// most ranges, and a range sorted either way is no worse than any other.
Shifted pivotOf(const Shifted* begin, const Shifted* end) {
    const Shifted a = begin[0];
    const Shifted b = begin[(end - begin) / 2];
    const Shifted c = end[-1];
    if (richer(a, b)) return richer(b, c) ? b : (richer(a, c) ? c : a);
    return richer(a, c) ? a : (richer(b, c) ? c : b);
}

}  // namespace

ShiftedRelaxation::Optimum ShiftedRelaxation::solve(const std::vector<OpenChoice>& choices,
                                                    std::int64_t capacity, std::int64_t count,
                                                    std::int64_t shift) {
    Wide room = Wide(capacity) + Wide(shift) * count;
    Wide value = 0;
    double packed = 0;
    open.clear();
    for (const OpenChoice& c : choices) {
        if (c.weight + shift > 0) {
            open.push_back({static_cast<std::uint64_t>(c.value),
                            static_cast<std::uint64_t>(c.weight + shift)});
            continue;
        }
        value += c.value;
        room -= c.weight + shift;
        packed += 1;
    }
    if (room < 0) return {false, 0, 0};
    Shifted* low = open.data();
    Shifted* high = open.data() + open.size();
    while (low != high) {
        const Shifted pivot = pivotOf(low, high);
        const Parts parts = partition(low, high, pivot);
        if (parts.richWeight > room) {
            high = parts.richEnd;
            continue;
        }
        value += parts.richValue;
        room -= parts.richWeight;
        packed += static_cast<double>(parts.richEnd - low);
        if (parts.equalWeight > room) {
            // Choices of one ratio fill the room at that ratio whichever are taken whole.
            const double share = static_cast<double>(room) / static_cast<double>(parts.equalWeight);
            return {true,
                    value + room * pivot.value / pivot.weight,
                    packed + share * static_cast<double>(parts.poorBegin - parts.richEnd),
                    value,
                    room,
                    pivot};
        }
        value += parts.equalValue;
        room -= parts.equalWeight;
        packed += static_cast<double>(parts.poorBegin - parts.richEnd);
        low = parts.poorBegin;
    }
    return {true, value, packed, value, room};
}
