#pragma once

#include <stdexcept>

#include "core/eoPop.h"
#include "selection/eoReduce.h"

// Keeps the fittest members; a population already at the size is not even compared.
template <class EOT>
class eoTruncate : public eoReduce<EOT> {
  public:
    void operator()(eoPop<EOT>& pop, unsigned newSize) override {
        if (pop.size() == newSize) return;
        if (pop.size() < newSize)
            throw std::logic_error("eoTruncate: Cannot truncate to a larger size!\n");
        pop.erase(pop.placeNthBest(static_cast<int>(newSize)), pop.end());
    }
};
