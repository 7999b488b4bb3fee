#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The best value over all 2^n selections of the items that fit the capacity, for any item with
// `value` and `weight`; empty when none fits (a negative capacity). The independent answer the
// exact searches are checked against on small instances.
template <class Item>
std::optional<std::int64_t> bruteForceOptimum(const std::vector<Item>& items,
                                              std::int64_t capacity) {
    std::optional<std::int64_t> best;
    for (std::uint32_t mask = 0; mask < (1u << items.size()); ++mask) {
        std::int64_t value = 0;
        std::int64_t weight = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!((mask >> i) & 1)) continue;
            value += items[i].value;
            weight += items[i].weight;
        }
        if (weight <= capacity && (!best || value > *best)) best = value;
    }
    return best;
}
