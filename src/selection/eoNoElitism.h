#pragma once

#include "selection/eoElitism.h"

// A merge that appends nothing and never looks at a fitness.
template <class EOT>
class eoNoElitism : public eoElitism<EOT> {
  public:
    eoNoElitism() : eoElitism<EOT>(0.0, false) {}
};
