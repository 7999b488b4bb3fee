#pragma once

#include "core/eoPop.h"
#include "selection/eoMerge.h"
#include "selection/eoReduce.h"
#include "selection/eoReplacement.h"

// Merges parents into the offspring, reduces the offspring to the parents' size, then swaps.
template <class EOT>
class eoMergeReduce : public eoReplacement<EOT> {
  public:
    eoMergeReduce(eoMerge<EOT>& merge, eoReduce<EOT>& reduce) : merger(merge), reducer(reduce) {}

    void operator()(eoPop<EOT>& parents, eoPop<EOT>& offspring) override {
        merger(parents, offspring);
        reducer(offspring, static_cast<unsigned>(parents.size()));
        parents.swapMembers(offspring);
    }

  private:
    eoMerge<EOT>& merger;
    eoReduce<EOT>& reducer;
};
