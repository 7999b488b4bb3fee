#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Builds the next parents from (parents, offspring); the offspring are left unspecified.
template <class EOT>
class eoReplacement : public eoBF<eoPop<EOT>&, eoPop<EOT>&, void> {};
