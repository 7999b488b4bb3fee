#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "optimum/reducedProblem.h"

// The LP relaxation of the choices with every weight shifted by one amount and the room by that
// amount times a count: the surrogate of the capacity and a count of choices. Choices whose
// shifted weight is not positive are packed whole; the rest are split at the break choice of
// their ratio order, found by partitions around pivots in linear expected time, not a sort.
class ShiftedRelaxation {
  public:
    __extension__ typedef __int128 Wide;

    // A choice with its weight shifted, kept side by side for the partitions.
    struct Shifted {
        std::uint64_t value;
        std::uint64_t weight;
    };

    // The LP optimum is wholeValue + splitRoom * split.value / split.weight: the choices worth
    // more per unit of shifted weight than `split` packed whole, and the room left filled at its
    // ratio ({0, 1} where every choice fits).
    struct Optimum {
        bool feasible;  // false where the choices packed whole already overfill the room
        Wide value;     // the LP optimum, rounded down
        double packed;  // how many choices it packs, the split one by its fraction
        Wide wholeValue = 0;
        Wide splitRoom = 0;
        Shifted split = {0, 1};
    };

    // A pivot that a partition compares the choices with, none where it is left to the range.
    using Pivot = std::optional<Shifted>;

    // Values and weights up to 2^40, the shift within a weight or value of 0.
    Optimum solve(const std::vector<OpenChoice>& choices, std::int64_t capacity, std::int64_t count,
                  std::int64_t shift);

  private:
    // The LP over the open choices with `room` left after those packed whole, the cross
    // products of ratios as Products.
    template <class Product>
    Optimum split(std::int64_t shift, Wide room, Wide value, double packed);

    // The first pivot: the choice the last call split at, its weight unshifted. Calls at nearby
    // shifts split near each other, so its first partition leaves little to partition further.
    Pivot firstPivot(std::int64_t shift) const;

    std::vector<Shifted> open;  // kept between calls, so that they need no allocation
    std::optional<OpenChoice> lastSplit;
};
