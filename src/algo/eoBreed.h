#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Fills the offspring from the parents.
template <class EOT>
class eoBreed : public eoBF<const eoPop<EOT>&, eoPop<EOT>&, void> {};
