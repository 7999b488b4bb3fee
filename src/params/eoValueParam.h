#pragma once

#include <ios>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "core/plainNumbers.h"
#include "params/eoParam.h"

namespace valueText {

template <class T>
void write(std::ostream& os, const T& value) {
    plainNumbers::write(os, value);
}

template <class A, class B>
void write(std::ostream& os, const std::pair<A, B>& value) {
    write(os, value.first);
    os << ' ';
    write(os, value.second);
}

// Numbers, and pairs of them, are written alike to any stream shaped as a new one is; other
// values may shape the stream they are written to, so they get one of their own.
template <class T>
constexpr bool plainlyWritten = std::is_arithmetic_v<T>;
template <class A, class B>
constexpr bool plainlyWritten<std::pair<A, B>> = plainlyWritten<A>&& plainlyWritten<B>;

inline bool shapedAsNew(const std::ostream& os) {
    return os.flags() == (std::ios::skipws | std::ios::dec) && os.precision() == 6 &&
           os.width() == 0 && os.getloc() == std::locale();
}

// A failed extraction would store 0; only what was actually read replaces the value.
template <class T>
void read(std::istream& is, T& value) {
    T read{};
    if (is >> read) value = read;
}

template <class A, class B>
void read(std::istream& is, std::pair<A, B>& value) {
    read(is, value.first);
    read(is, value.second);
}

inline void read(std::istream& is, bool& value) {
    int number = 0;
    if (is >> number && (number == 0 || number == 1)) value = number == 1;
}

}  // namespace valueText

template <class T>
class eoValueParam : public eoParam {
  public:
    eoValueParam(T initial, std::string name, std::string helpText = "No description",
                 char letter = 0, bool mandatory = false)
        : eoParam(std::move(name), "", std::move(helpText), letter, mandatory),
          heldValue(std::move(initial)) {
        setDefaultText(eoValueParam::toText());
    }

    T& current() { return heldValue; }
    const T& current() const { return heldValue; }

    std::string toText() const override {
        std::ostringstream os;
        valueText::write(os, heldValue);
        return os.str();
    }

    // Once per generation for every statistic shown: a string stream each time would cost more
    // than the numbers.
    void writeText(std::ostream& os) const override {
        if constexpr (valueText::plainlyWritten<T>) {
            if (valueText::shapedAsNew(os)) {
                valueText::write(os, heldValue);
                return;
            }
        }
        os << toText();
    }

    // A bare flag arrives as the empty text and switches a bool on.
    void fromText(const std::string& text) override {
        if constexpr (std::is_same_v<T, bool>) {
            if (text.empty()) {
                heldValue = true;
                return;
            }
        }
        std::istringstream is(text);
        valueText::read(is, heldValue);
    }

  private:
    T heldValue;
};
