#pragma once

#include <cstdint>

#include "app/knapsackProblem.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"

// The loaded instance of the benchmarks: values and weights from 1 to 1000 drawn from a fixed
// seed, the capacity the total weight divided by `capacityShare` (2: a random string is about
// full; 20: it is far overweight).
inline void loadBenchInstance(unsigned items, int capacityShare) {
    eoRng generator(20240601);
    itemTable.assign(items, KnapsackItem{});
    std::int64_t totalWeight = 0;
    for (KnapsackItem& item : itemTable) {
        item.value = 1 + static_cast<std::int32_t>(generator.indexBelow(1000));
        item.weight = 1 + static_cast<std::int32_t>(generator.indexBelow(1000));
        totalWeight += item.weight;
    }
    itemCount = items;
    capacity = static_cast<std::int32_t>(totalWeight / capacityShare);
}

// A bit string of fair coins from the global generator, as the program's initialiser makes them.
template <class EOT>
EOT randomBitString(unsigned length) {
    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<EOT> init(length, bits);
    EOT member;
    init(member);
    return member;
}
