#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Runs an algorithm on a population in place.
template <class EOT>
class eoAlgo : public eoUF<eoPop<EOT>&, void> {};
