#pragma once

#include "core/eoPop.h"
#include "selection/eoReplacement.h"

// The offspring become the parents; exchanging the arrays copies nothing.
template <class EOT>
class eoGenerationalReplacement : public eoReplacement<EOT> {
  public:
    void operator()(eoPop<EOT>& parents, eoPop<EOT>& offspring) override {
        parents.swapMembers(offspring);
    }
};
