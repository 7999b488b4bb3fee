#pragma once

#include <string>

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Computes one value from the whole population.
template <class EOT>
class eoStatBase : public eoUF<const eoPop<EOT>&, void> {
  public:
    virtual void finish(const eoPop<EOT>&) {}
    virtual std::string typeName() const { return "eoStatBase"; }
};
