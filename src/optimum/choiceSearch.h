#pragma once

#include <cstdint>
#include <vector>

// What a search over the open choices established: the best packing it found and a proven upper
// bound on any packing; `proven` when the two are known to meet. Amounts are 64-bit for the
// instances of 32-bit numbers and 128-bit for wider ones.
template <class Amount>
struct BasicChoiceSearch {
    bool proven = false;
    Amount value = 0;
    Amount upperBound = 0;
    std::vector<bool> taken;  // taken[k] for choice k, in the order the choices were given
};
using ChoiceSearch = BasicChoiceSearch<std::int64_t>;
