#pragma once

#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"

// Puts the three-item instance (values 60, 50, 40; weights 5, 4, 6; capacity 10) into the
// program's globals for one test and gives back the table it found.
class LoadedInstance {
  public:
    LoadedInstance() : saved(itemTable), savedCount(itemCount), savedCapacity(capacity) {
        itemTable.assign(100, KnapsackItem{});
        itemTable[0] = {60, 5};
        itemTable[1] = {50, 4};
        itemTable[2] = {40, 6};
        itemCount = 3;
        capacity = 10;
    }
    ~LoadedInstance() {
        itemTable = saved;
        itemCount = savedCount;
        capacity = savedCapacity;
    }
    LoadedInstance(const LoadedInstance&) = delete;
    LoadedInstance& operator=(const LoadedInstance&) = delete;

  private:
    std::vector<KnapsackItem> saved;
    std::uint32_t savedCount;
    std::int32_t savedCapacity;
};
