#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Varies a whole population in place.
template <class EOT>
class eoTransform : public eoUF<eoPop<EOT>&, void> {};
