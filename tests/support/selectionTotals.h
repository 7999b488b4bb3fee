#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The value and weight of what a selection packs, summed in 64 bits (or as `Sum`s), for any item
// with `value` and `weight`: the check every exact answer must pass against its own selection.
template <class Sum = std::int64_t>
struct SelectionTotals {
    Sum value = 0;
    Sum weight = 0;
};

template <class Sum = std::int64_t, class Item>
SelectionTotals<Sum> selectionTotals(const std::vector<Item>& items,
                                     const std::vector<bool>& selection) {
    SelectionTotals<Sum> totals;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!selection[i]) continue;
        totals.value += items[i].value;
        totals.weight += items[i].weight;
    }
    return totals;
}
