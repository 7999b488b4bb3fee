#pragma once

#include <string>

#include "ops/eoPropCombinedOp.h"
#include "ops/eoQuadOp.h"

// Applies one of its crossovers per call, chosen in proportion to the rates.
template <class EOT>
class eoPropCombinedQuadOp : public eoPropCombinedOp<eoQuadOp<EOT>> {
  public:
    eoPropCombinedQuadOp(eoQuadOp<EOT>& first, double rate)
        : eoPropCombinedOp<eoQuadOp<EOT>>(first, rate) {}

    std::string typeName() const override { return "eoPropCombinedQuadOp"; }

    bool operator()(EOT& a, EOT& b) override { return this->chosenOperator()(a, b); }
};
