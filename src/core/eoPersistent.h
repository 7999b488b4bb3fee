#pragma once

#include <istream>

#include "core/eoPrintable.h"

// A printable object whose text form can be read back.
class eoPersistent : public eoPrintable {
  public:
    ~eoPersistent() override = default;
    virtual void readText(std::istream& is) = 0;
};
