#pragma once

#include <string>

#include "ops/eoMonOp.h"
#include "ops/eoPropCombinedOp.h"

// Applies one of its mutations per call, chosen in proportion to the rates.
template <class EOT>
class eoPropCombinedMonOp : public eoPropCombinedOp<eoMonOp<EOT>> {
  public:
    eoPropCombinedMonOp(eoMonOp<EOT>& first, double rate)
        : eoPropCombinedOp<eoMonOp<EOT>>(first, rate) {}

    std::string typeName() const override { return "eoPropCombinedMonOp"; }

    bool operator()(EOT& x) override { return this->chosenOperator()(x); }
};
