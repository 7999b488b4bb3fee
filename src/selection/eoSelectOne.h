#pragma once

#include "core/eoFunctor.h"
#include "core/eoPop.h"

// Picks one member of a population; the second parameter is kept for the interface's shape. A
// returned reference must stay valid until the selector's next prepare: a generation's picks are
// all taken before any of them is copied.
template <class EOT, class WorthT = typename EOT::Fitness>
class eoSelectOne : public eoUF<const eoPop<EOT>&, const EOT&> {
  public:
    virtual void prepare(const eoPop<EOT>&) {}
};
