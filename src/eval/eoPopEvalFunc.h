#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Evaluates a population: the parents first, the offspring second.
template <class EOT>
class eoPopEvalFunc : public eoBF<eoPop<EOT>&, eoPop<EOT>&, void> {};
