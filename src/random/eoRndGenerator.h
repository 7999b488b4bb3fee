#pragma once

#include <vector>

#include "core/eoFunctor.h"

// Interface of every random value generator.
template <class T>
class eoRndGenerator : public eoF<T> {};

// Bit strings are filled through one call, which a generator may answer a word of genes at a
// time; it must give the genes that one call per gene would, in order.
template <>
class eoRndGenerator<bool> : public eoF<bool> {
  public:
    virtual void fill(std::vector<bool>& bits) {
        for (auto&& bit : bits) bit = (*this)();
    }
};
