/*
 * Base of the stopping criteria; its text functions do nothing, so only a criterion with state to
 * save has to override them.
 */
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "core/eoFunctor.h"
#include "core/eoPersistent.h"
#include "core/eoPop.h"

// Asked once per generation: true to go on.
template <class EOT>
class eoContinue : public eoUF<const eoPop<EOT>&, bool>, public eoPersistent {
  public:
    virtual std::string typeName() const { return "eoContinue"; }
    void writeText(std::ostream&) const override {}
    void readText(std::istream&) override {}
};
