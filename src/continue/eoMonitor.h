#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/eoFunctor.h"
#include "params/eoParam.h"

// Shows a fixed list of parameters once per generation.
class eoMonitor : public eoF<eoMonitor&> {
  public:
    virtual void finish() {}
    virtual void append(const eoParam& param) { shownParams.push_back(std::cref(param)); }
    virtual std::string typeName() const { return "eoMonitor"; }

  protected:
    std::vector<std::reference_wrapper<const eoParam>> shownParams;
};
