#include "lab/labInstance.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Value per unit of weight; an item that weighs nothing or adds room sorts by its value alone,
// above every item that weighs something.
double ratioKey(const KnapsackItem& item) {
    if (item.weight > 0) return static_cast<double>(item.value) / item.weight;
    return item.value >= 0 ? std::numeric_limits<double>::infinity()
                           : -std::numeric_limits<double>::infinity();
}

}  // namespace

LabInstance::LabInstance(std::vector<KnapsackItem> items, std::int64_t capacity)
    : itemList(std::move(items)), room(capacity), byRatio(itemList.size()) {
    for (std::uint32_t i = 0; i < byRatio.size(); ++i) byRatio[i] = i;
    std::stable_sort(byRatio.begin(), byRatio.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ratioKey(itemList[a]) > ratioKey(itemList[b]);
    });
    for (const KnapsackItem& item : itemList)
        if (item.weight > 0) steepest = std::max(steepest, ratioKey(item));
    for (std::uint32_t i : byRatio)
        if (itemList[i].weight > 0) byWeight.push_back({i, itemList[i]});
    std::stable_sort(
        byWeight.begin(), byWeight.end(),
        [](const PlacedItem& a, const PlacedItem& b) { return a.item.weight < b.item.weight; });
}

// Its tables hold several copies of the items: memory that the reading found may still fall short.
LabInstance LabInstance::loaded() {
    const std::size_t count = std::min<std::size_t>(itemCount, itemTable.size());
    try {
        return LabInstance({itemTable.begin(), itemTable.begin() + count}, ::capacity);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("not enough memory for the instance's " + std::to_string(count) +
                                 " items");
    }
}

void pack(Selection& selection, KnapsackTotals& totals, const KnapsackItem& item, std::uint32_t i,
          bool in) {
    selection[i] = in;
    const int sign = in ? 1 : -1;
    totals.value += sign * std::int64_t(item.value);
    totals.weight += sign * std::int64_t(item.weight);
}

bool fillGreedily(const LabInstance& instance, Selection& selection, KnapsackTotals& totals) {
    const auto& items = instance.items();
    bool changed = false;
    for (std::uint32_t i : instance.ratioOrder())
        if (!selection[i] && items[i].value > 0 &&
            totals.weight + items[i].weight <= instance.capacity()) {
            pack(selection, totals, items[i], i, true);
            changed = true;
        }
    return changed;
}
