#pragma once

#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"

// Gives back, when it goes, the instance that the program's globals held when it came, however
// the test ends.
class InstanceGuard {
  public:
    InstanceGuard() : saved(itemTable), savedCount(itemCount), savedCapacity(capacity) {}
    ~InstanceGuard() {
        itemTable = saved;
        itemCount = savedCount;
        capacity = savedCapacity;
    }
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

  private:
    std::vector<KnapsackItem> saved;
    std::uint32_t savedCount;
    std::int32_t savedCapacity;
};

// Puts `items` and the capacity into the program's globals; an InstanceGuard gives back what they
// held.
inline void loadInstance(const std::vector<KnapsackItem>& items, std::int32_t room) {
    itemTable.assign(items.begin(), items.end());
    itemCount = static_cast<std::uint32_t>(items.size());
    capacity = room;
}

// Puts the three-item instance (values 60, 50, 40; weights 5, 4, 6; capacity 10) into the
// program's globals for one test.
class LoadedInstance {
  public:
    LoadedInstance() {
        itemTable.assign(100, KnapsackItem{});
        itemTable[0] = {60, 5};
        itemTable[1] = {50, 4};
        itemTable[2] = {40, 6};
        itemCount = 3;
        capacity = 10;
    }

  private:
    InstanceGuard guard;
};
