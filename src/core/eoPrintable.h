/*
 * Routes stream output through the virtual writeText, so one operator<< serves derived classes.
 */
#pragma once

#include <ostream>

class eoPrintable {
  public:
    virtual ~eoPrintable() = default;
    virtual void writeText(std::ostream& os) const = 0;
};

inline std::ostream& operator<<(std::ostream& os, const eoPrintable& object) {
    object.writeText(os);
    return os;
}
