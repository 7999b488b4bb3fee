#pragma once

#include <string>

#include "core/eoFunctor.h"
#include "ops/eoOp.h"

// Changes two individuals in place; returns whether either genotype changed.
template <class EOT>
class eoQuadOp : public eoOp<EOT>, public eoBF<EOT&, EOT&, bool> {
  public:
    eoQuadOp() : eoOp<EOT>(eoOp<EOT>::quadratic) {}
    virtual std::string typeName() const { return "eoQuadOp"; }
};
