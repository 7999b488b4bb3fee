#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Fills a destination population from a source population.
template <class EOT>
class eoSelect : public eoBF<const eoPop<EOT>&, eoPop<EOT>&, void> {};
