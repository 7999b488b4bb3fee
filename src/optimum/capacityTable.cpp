/*
 * Packs choices exactly by filling two value rows in turn, one choice after another, while a
 * separate bit row per choice records where packing it won. The bit rows are then walked back to
 * recover the packing. A deadline passed midway discards everything, since no row answers for all
 * choices before the last.
 */
#include "optimum/capacityTable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

constexpr std::size_t wordBits = 64;

std::size_t wordsFor(std::size_t cells) { return (cells + wordBits - 1) / wordBits; }

// best[c] for the items so far becomes next[c] with one more item; a set bit in `took` marks the
// capacities at which packing the item wins.
void addItem(const OpenChoice& item, const std::vector<std::int64_t>& best,
             std::vector<std::int64_t>& next, std::uint64_t* took) {
    const std::size_t cells = best.size();
    const auto weight = static_cast<std::size_t>(item.weight);
    // Below its weight the item cannot fit, so those values carry over and their bits stay 0; the
    // weight must not exceed the cell count.
    std::copy(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(weight), next.begin());
    for (std::size_t c = weight; c < cells;) {
        const std::size_t wordEnd = std::min(cells, (c / wordBits + 1) * wordBits);
        std::uint64_t word = 0;
        for (; c < wordEnd; ++c) {
            const std::int64_t packed = best[c - weight] + item.value;
            // A tie leaves the item out.
            const bool pack = packed > best[c];
            next[c] = pack ? packed : best[c];
            word |= std::uint64_t{pack} << (c % wordBits);
        }
        // Here c is one past the chunk, so c - 1 still lies in its word.
        took[(c - 1) / wordBits] = word;
    }
}

}  // namespace

double CapacityTable::bytesNeeded(std::size_t choices, std::int64_t capacity) {
    const double cells = static_cast<double>(capacity) + 1;
    return static_cast<double>(choices) * (cells / 8 + 8) + 2 * 8 * cells;
}

std::optional<ChoiceSearch> CapacityTable::solve(const std::vector<OpenChoice>& choices,
                                                 std::int64_t capacity, const Deadline& deadline) {
    const auto cells = static_cast<std::size_t>(capacity) + 1;
    const std::size_t words = wordsFor(cells);
    std::vector<std::uint64_t> took(choices.size() * words, 0);
    // Starting from zeros everywhere makes best[c] cover weights up to c, not exactly c, so the
    // last cell holds the optimum.
    std::vector<std::int64_t> best(cells, 0);
    std::vector<std::int64_t> next(cells, 0);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (deadline.passed()) return std::nullopt;
        addItem(choices[i], best, next, took.data() + i * words);
        std::swap(best, next);
    }

    ChoiceSearch result{true, best[cells - 1], best[cells - 1], std::vector<bool>(choices.size())};
    std::size_t c = cells - 1;
    // Last to first, as row i knows only choices 0 to i: with capacity 5, weights 3, 2 and values
    // 4, 3, c goes 5, 3, 0.
    for (std::size_t i = choices.size(); i-- > 0;) {
        if ((took[i * words + c / wordBits] >> (c % wordBits)) & 1) {
            result.taken[i] = true;
            c -= static_cast<std::size_t>(choices[i].weight);
        }
    }
    return result;
}
