#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

// The best value over all 2^n selections of the items that fit the capacity, for any item with
// `value` and `weight`; empty when none fits (a negative capacity). The independent answer the
// exact searches are checked against on small instances. Sums are `Sum`s: 128-bit ones for
// numbers near 2^62.
template <class Item, class Sum = std::int64_t>
std::optional<Sum> bruteForceOptimum(const std::vector<Item>& items,
                                     std::type_identity_t<Sum> capacity) {
    std::optional<Sum> best;
    for (std::uint32_t mask = 0; mask < (1u << items.size()); ++mask) {
        Sum value = 0;
        Sum weight = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!((mask >> i) & 1)) continue;
            value += items[i].value;
            weight += items[i].weight;
        }
        if (weight <= capacity && (!best || value > *best)) best = value;
    }
    return best;
}
