#pragma once

#include <cstdint>
#include <vector>

// What a search over the open choices established: the best packing it found and a proven upper
// bound on any packing; `proven` when the two are known to meet.
struct ChoiceSearch {
    bool proven = false;
    std::int64_t value = 0;
    std::int64_t upperBound = 0;
    std::vector<bool> taken;  // taken[k] for choice k, in the order the choices were given
};
