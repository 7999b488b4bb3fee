#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Appends members of a source population to a destination.
template <class EOT>
class eoMerge : public eoBF<const eoPop<EOT>&, eoPop<EOT>&, void> {};
