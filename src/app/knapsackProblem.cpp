#include "app/knapsackProblem.h"

#include <cstddef>

std::vector<KnapsackItem> itemTable(100);
std::uint32_t itemCount = 0;
std::int32_t capacity = 0;

double knapsackFitness(const eoBit<double>& individual) {
    // 64-bit sums: no instance the reader accepts can overflow them.
    std::int64_t valueSum = 0;
    std::int64_t weightSum = 0;
    const std::size_t genes = individual.size() < itemCount ? individual.size() : itemCount;
    for (std::size_t i = 0; i < genes; ++i) {
        if (individual[i]) {
            valueSum += itemTable[i].value;
            weightSum += itemTable[i].weight;
        }
    }
    if (weightSum > capacity) return 0.0;
    return static_cast<double>(valueSum);
}
