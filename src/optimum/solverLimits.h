#pragma once

#include <cstdint>

// How far the exact search may go on one instance before it gives up its proof.
struct SolverLimits {
    double seconds = 60.0;
    std::uint64_t memoryBytes = std::uint64_t{512} << 20;
};
