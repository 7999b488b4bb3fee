#pragma once

#include <string>

#include "core/eoFunctor.h"

// Changes some value once per generation.
class eoUpdater : public eoF<void> {
  public:
    virtual void finish() {}
    virtual std::string typeName() const { return "eoUpdater"; }
};
