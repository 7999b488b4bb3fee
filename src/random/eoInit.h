#pragma once

#include <string>

#include "core/eoFunctor.h"

// Gives a new individual its genes and an invalid fitness.
template <class EOT>
class eoInit : public eoUF<EOT&, void> {
  public:
    virtual std::string typeName() const { return "eoInit"; }
};
