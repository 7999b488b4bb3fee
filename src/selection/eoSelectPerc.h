#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/eoPop.h"
#include "selection/eoSelect.h"
#include "selection/eoSelectOne.h"

// Fills the destination with a share of the source's size, one pick per member.
template <class EOT>
class eoSelectPerc : public eoSelect<EOT> {
  public:
    eoSelectPerc(eoSelectOne<EOT>& select, float share) : oneSelector(select), fraction(share) {}

    // Every pick is assigned, so the destination's newcomers may reuse set-aside gene storage.
    void operator()(const eoPop<EOT>& source, eoPop<EOT>& destination) override {
        const std::size_t count = pickCount(source.size());
        destination.resizeKeepingStorage(count);
        oneSelector.prepare(source);
        for (std::size_t i = 0; i < count; ++i) destination[i] = oneSelector(source);
    }

  private:
    // The product is rounded to single precision first: 10 x 0.7f gives 7 picks, not 6.
    // A negative or NaN share selects nothing instead of converting a negative count.
    std::size_t pickCount(std::size_t sourceSize) const {
        const float product =
            static_cast<float>(static_cast<double>(sourceSize) * static_cast<double>(fraction));
        if (!(product > 0.0f)) return 0;
        // A share so large that no count can hold it asks for more than any population holds.
        constexpr float countLimit = static_cast<float>(std::numeric_limits<std::size_t>::max());
        if (!(product < countLimit)) return std::numeric_limits<std::size_t>::max();
        return static_cast<std::size_t>(std::floor(product));
    }

    eoSelectOne<EOT>& oneSelector;
    float fraction;
};
