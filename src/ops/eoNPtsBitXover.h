#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bitWords.h"
#include "ops/eoQuadOp.h"
#include "random/eoRng.h"

// Exchanges alternate segments between distinct random points; gene 0 always stays.
template <class EOT>
class eoNPtsBitXover : public eoQuadOp<EOT> {
  public:
    explicit eoNPtsBitXover(std::uint32_t points) : pointCount(points) {
        if (pointCount == 0) throw std::runtime_error("NxOver --> invalid number of points");
    }

    std::string typeName() const override { return "eoNPtsBitXover"; }

    // Reports a change even when no gene changed value.
    bool operator()(EOT& a, EOT& b) override {
        const std::size_t size = std::min(a.size(), b.size());
        placePoints(size);
        // Every point below size switches exchanging on or off from its position onward.
        bool swapping = false;
        std::size_t segmentStart = 0;
        bitWords::forEachSetBit(pointFlags, size, [&](std::size_t point) {
            if (swapping) bitWords::swapRange(a, b, segmentStart, point);
            segmentStart = point;
            swapping = !swapping;
        });
        if (swapping) bitWords::swapRange(a, b, segmentStart, size);
        return true;
    }

  private:
    // Points lie in 1..size; one at size counts as placed but switches nothing.
    void placePoints(std::size_t size) {
        std::size_t toPlace = size == 0 ? 0 : std::min<std::size_t>(size - 1, pointCount);
        pointFlags.assign(size + 1, false);
        while (toPlace > 0) {
            const std::size_t point = rng.indexBelow(static_cast<std::uint32_t>(size)) + 1;
            if (pointFlags[point]) continue;
            pointFlags[point] = true;
            --toPlace;
        }
    }

    std::uint32_t pointCount;
    // Reused across calls so that a crossover allocates only when individuals grow.
    std::vector<bool> pointFlags;
};
