#pragma once

#include <string>

#include "core/eoFunctor.h"
#include "ops/eoOp.h"

// Changes one individual in place; returns whether its genes changed.
template <class EOT>
class eoMonOp : public eoOp<EOT>, public eoUF<EOT&, bool> {
  public:
    eoMonOp() : eoOp<EOT>(eoOp<EOT>::unary) {}
    virtual std::string typeName() const { return "eoMonOp"; }
};
