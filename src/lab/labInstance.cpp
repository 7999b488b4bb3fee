/*
 * Sorts the items once by value per unit of weight and once by weight, and derives from each order
 * the lookup tables that the repairs and decoders search. The constructor sorts by ratio first,
 * then builds the ratio tables, then the weight tables, which read the ranks the ratio tables have
 * just filled. Bit tables hold 64 ranks a word, and block tables hold one bound per blockLength
 * places.
 */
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
    // Stable, so items of equal ratio keep their item order.
    std::stable_sort(byRatio.begin(), byRatio.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ratioKey(itemList[a]) > ratioKey(itemList[b]);
    });
    // Only items of positive weight count, which keeps the infinite keys out of the largest ratio.
    for (const KnapsackItem& item : itemList)
        if (item.weight > 0) steepest = std::max(steepest, ratioKey(item));
    makeRatioTables();
    makeWeightTables();
}

void LabInstance::makeRatioTables() {
    const std::size_t n = byRatio.size();
    const std::size_t blocks = (n + blockLength - 1) / blockLength;
    ratioItems.resize(n);
    fillWeight.resize(n);
    ranks.resize(n);
    keys.resize(n);
    weighing.assign((n + 63) / 64, 0);
    candidates.assign((n + 63) / 64, 0);
    blockFloor.assign(blocks, std::numeric_limits<std::int64_t>::max());
    for (std::uint32_t r = 0; r < n; ++r) {
        const KnapsackItem& item = itemList[byRatio[r]];
        ratioItems[r] = item;
        ranks[byRatio[r]] = r;
        // Ranks are shifted by one so that 0 can mark an item that weighs nothing or adds room.
        keys[byRatio[r]] = item.weight > 0 ? r + 1 : 0;
        // An item worth nothing gets the largest weight, so it cannot lower its block's floor.
        fillWeight[r] = item.value > 0 ? item.weight : std::numeric_limits<std::int64_t>::max();
        blockFloor[r / blockLength] = std::min(blockFloor[r / blockLength], fillWeight[r]);
        const std::uint64_t bit = std::uint64_t(1) << (r % 64);
        if (item.weight <= 0) weightless.push_back(r);
        if (item.weight > 0) weighing[r / 64] |= bit;
        if (item.weight > 0 && item.value > 0 && item.weight <= room) candidates[r / 64] |= bit;
    }
    // Running minimum from the back: block floors 4, 9, 6 become 4, 6, 6, the lightest worthwhile
    // weight in that block or any later one.
    floorFrom = blockFloor;
    for (std::size_t b = blocks; b-- > 1;)
        floorFrom[b - 1] = std::min(floorFrom[b - 1], floorFrom[b]);
}

void LabInstance::makeWeightTables() {
    // Collected in ratio order, so the stable sort leaves equal weights best ratio first.
    for (std::uint32_t i : byRatio)
        if (itemList[i].weight > 0) byWeight.push_back({i, itemList[i]});
    std::stable_sort(
        byWeight.begin(), byWeight.end(),
        [](const PlacedItem& a, const PlacedItem& b) { return a.item.weight < b.item.weight; });
    // Ranks without a positive weight keep 0, which is also a real place, so readers must mask
    // with the weighing bits first.
    lightPlace.assign(byRatio.size(), 0);
    lightTop.assign((byWeight.size() + blockLength - 1) / blockLength, 0);
    for (std::uint32_t j = 0; j < byWeight.size(); ++j) {
        lightPlace[ranks[byWeight[j].place]] = j;
        lightTop[j / blockLength] =
            std::max<std::int64_t>(lightTop[j / blockLength], byWeight[j].item.value);
    }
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
