#include "app/knapsackProblem.h"

#include <cstddef>

#include "core/bitWords.h"

std::vector<KnapsackItem> itemTable(100);
std::uint32_t itemCount = 0;
std::int32_t capacity = 0;

double knapsackFitness(const eoBit<double>& individual) {
    // 64-bit sums: no instance the reader accepts can overflow them.
    std::int64_t valueSum = 0;
    std::int64_t weightSum = 0;
    const KnapsackItem* items = itemTable.data();
    bitWords::forEachSetBit(individual, itemCount, [&](std::size_t i) {
        valueSum += items[i].value;
        weightSum += items[i].weight;
    });
    if (weightSum > capacity) return 0.0;
    return static_cast<double>(valueSum);
}
