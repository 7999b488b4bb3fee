#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bitWords.h"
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
        // A flip of the gene's word: setting a bit by its old value would branch on a random gene.
        for (std::uint32_t n = 0; n < flipCount; ++n) {
            const auto i = rng.indexBelow(length);
            const std::size_t word = i / bitWords::wordBits;
            bitWords::storeWord(
                x, word, bitWords::loadWord(x, word) ^ bitWords::Word(1) << i % bitWords::wordBits);
        }
        return true;
    }

  private:
    std::uint32_t flipCount;
};
