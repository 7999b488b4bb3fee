#pragma once

#include "core/eoFunctor.h"

// Interface of every random value generator.
template <class T>
class eoRndGenerator : public eoF<T> {};
