#pragma once

#include <cstdint>
#include <vector>

// The answer for one instance. `value`, `weight` and `selection` describe the best selection
// found; `upperBound` is proven, and equals `value` exactly when the status is `optimal`.
struct KnapsackSolution {
    enum class Status { optimal, unproven, infeasible };

    Status status = Status::infeasible;
    std::int64_t value = 0;
    std::int64_t weight = 0;
    std::int64_t upperBound = 0;
    std::vector<bool> selection;  // item i of the instance is packed when selection[i]
};
