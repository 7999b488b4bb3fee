#pragma once

#include <string>

#include "params/eoParam.h"

// Where parameters are registered and looked up; the loader never owns them.
class eoParameterLoader {
  public:
    virtual ~eoParameterLoader() = default;

    virtual void addParam(eoParam& param, const std::string& section) = 0;
    virtual bool isGiven(const eoParam& param) const = 0;
};
