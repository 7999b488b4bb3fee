#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The value and weight of what a selection packs, summed in 64 bits, for any item with `value` and
// `weight`: the check every exact answer must pass against its own selection.
struct SelectionTotals {
    std::int64_t value = 0;
    std::int64_t weight = 0;
};

template <class Item>
SelectionTotals selectionTotals(const std::vector<Item>& items,
                                const std::vector<bool>& selection) {
    SelectionTotals totals;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!selection[i]) continue;
        totals.value += items[i].value;
        totals.weight += items[i].weight;
    }
    return totals;
}
