#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ios>
#include <locale>
#include <ostream>
#include <type_traits>

// Numbers written to a stream as the stream itself would write them, through std::to_chars where
// that gives the same characters: the classic locale (no grouping, plain digits), no width to pad
// to, decimal, no sign or point forced. Formatting through the stream's locale costs some
// hundred times more, and a population is thousands of numbers.
namespace plainNumbers {

inline bool plainStream(const std::ostream& os) {
    constexpr std::ios::fmtflags shaping =
        std::ios::basefield | std::ios::floatfield | std::ios::showpos | std::ios::showpoint;
    return (os.flags() & shaping) == std::ios::dec && os.width() == 0 &&
           os.getloc() == std::locale::classic();
}

inline void writeWhole(std::ostream& os, std::int64_t whole) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    os.write(digits, end - digits);
}

// A count as `os << count` writes it.
inline void writeCount(std::ostream& os, std::size_t count) {
    if (!plainStream(os) || count > static_cast<std::size_t>(INT64_MAX)) {
        os << count;
        return;
    }
    writeWhole(os, static_cast<std::int64_t>(count));
}

// Any other finite double as the stream's "%g" style writes it: std::to_chars in the general
// format at a precision is defined as printf's, which is what the stream calls in the classic
// locale. Infinities and NaNs keep the stream's spelling.
inline bool writeGeneral(std::ostream& os, double value) {
    constexpr std::streamsize widestPrecision = 17;
    const std::streamsize precision = os.precision();
    if (!std::isfinite(value) || precision < 1 || precision > widestPrecision ||
        (os.flags() & std::ios::uppercase) != 0)
        return false;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                                   static_cast<int>(precision))
                         .ptr;
    os.write(text, end - text);
    return true;
}

// A number as `os << value` writes it. At the default six significant digits a double that is a
// whole number of magnitude below 10^6 is written as its integer digits; negative zero keeps its
// sign, so it takes the general form; any other type is left to the stream.
template <class T>
void write(std::ostream& os, const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        if (plainStream(os)) {
            const bool small = value > -1e6 && value < 1e6;
            if (small && std::trunc(value) == value && !(value == 0.0 && std::signbit(value)) &&
                os.precision() == 6) {
                writeWhole(os, static_cast<std::int64_t>(value));
                return;
            }
            if (writeGeneral(os, value)) return;
        }
    }
    os << value;
}

}  // namespace plainNumbers
