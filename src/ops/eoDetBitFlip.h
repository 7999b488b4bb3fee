#pragma once

#include <cstdint>
#include <string>

#include "ops/eoMonOp.h"
#include "random/eoRng.h"

// Flips `flipCount` genes drawn with replacement, so a gene drawn twice ends as it was.
template <class EOT>
class eoDetBitFlip : public eoMonOp<EOT> {
  public:
    explicit eoDetBitFlip(std::uint32_t count) : flipCount(count) {}

    std::string typeName() const override { return "eoDetBitFlip"; }

    // Always reports a change; an individual without genes has no position to draw.
    bool operator()(EOT& x) override {
        if (x.empty()) return true;
        const auto length = static_cast<std::uint32_t>(x.size());
        for (std::uint32_t n = 0; n < flipCount; ++n) {
            const auto i = rng.indexBelow(length);
            x[i] = !x[i];
        }
        return true;
    }

  private:
    std::uint32_t flipCount;
};
