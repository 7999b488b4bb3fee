#pragma once

#include <cstddef>
#include <vector>

#include "core/eoFunctor.h"

// The size is read again before each step, so a functor that grows the vector visits the newcomers.
template <class EOT>
void forEachMember(eoUF<EOT&, void>& f, std::vector<EOT>& members) {
    for (std::size_t i = 0; i < members.size(); ++i) f(members[i]);
}
