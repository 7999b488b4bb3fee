#pragma once

#include "core/eoFunctor.h"

// Evaluates an individual in place, and only when its fitness is invalid.
template <class EOT>
class eoEvalFunc : public eoUF<EOT&, void> {};
