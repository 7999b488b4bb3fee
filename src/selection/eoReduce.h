#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Shrinks a population to a new size.
template <class EOT>
class eoReduce : public eoBF<eoPop<EOT>&, unsigned, void> {};
