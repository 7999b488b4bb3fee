#pragma once

#include <cstdint>
#include <iterator>
#include <stdexcept>

#include "random/eoRng.h"

// Draws exactly `size` contestants with replacement; only a strictly fitter one displaces the
// current best, so among equals the first drawn wins.
template <class It>
It tournamentWinner(It first, It end, unsigned size, eoRng& generator) {
    const auto count = static_cast<std::uint32_t>(std::distance(first, end));
    if (count == 0) throw std::out_of_range("tournamentWinner: empty population");
    It best = first + generator.indexBelow(count);
    for (unsigned drawn = 1; drawn < size; ++drawn) {
        const It contestant = first + generator.indexBelow(count);
        if (*best < *contestant) best = contestant;
    }
    return best;
}
