#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "continue/eoStatBase.h"
#include "params/eoValueParam.h"

// A statistic whose value is a parameter, so a monitor can show it by name.
template <class EOT, class T>
class eoStat : public eoValueParam<T>, public eoStatBase<EOT> {
  public:
    eoStat(T initial, std::string name) : eoValueParam<T>(std::move(initial), std::move(name)) {}

    std::string typeName() const override { return "eoStat"; }

  protected:
    // Neither a best member nor an average exists without members.
    void requireMembers(const eoPop<EOT>& pop) const {
        if (pop.empty()) throw std::invalid_argument(typeName() + ": empty population");
    }
};
