#pragma once

#include <string>

// Root of every data object that can name its class.
class eoObject {
  public:
    virtual ~eoObject() = default;
    virtual std::string typeName() const = 0;
};
