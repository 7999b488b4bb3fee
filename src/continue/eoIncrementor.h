#pragma once

#include <string>

#include "continue/eoUpdater.h"

// Adds a fixed step to a variable it does not own, once per call.
template <class T>
class eoIncrementor : public eoUpdater {
  public:
    eoIncrementor(T& variable, T increment) : target(variable), step(increment) {}

    void operator()() override { target += step; }

    std::string typeName() const override { return "eoIncrementor"; }

  private:
    T& target;
    T step;
};
