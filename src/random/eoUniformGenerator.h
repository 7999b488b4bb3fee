#pragma once

#include "random/eoRndGenerator.h"
#include "random/eoRng.h"

template <class T>
class eoUniformGenerator;

// A fair coin: the bounds play no part in a bool draw.
template <>
class eoUniformGenerator<bool> : public eoRndGenerator<bool> {
  public:
    explicit eoUniformGenerator(bool maximum = true, eoRng& generator = rng)
        : span(maximum), source(generator) {}

    bool operator()() override { return source.chance(0.5); }

  private:
    bool lowerEnd = false;
    bool span;
    eoRng& source;
};
