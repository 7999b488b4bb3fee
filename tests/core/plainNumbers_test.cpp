#include "core/plainNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace {

// Groups digits in threes: a locale whose numbers the stream writes otherwise than to_chars.
class Thousands : public std::numpunct<char> {
  protected:
    std::string do_grouping() const override { return "\3"; }
};

// Every way a stream may be set up to shape numbers, and the default one.
struct StreamSetup {
    const char* name;
    std::function<void(std::ostream&)> apply;
};

const StreamSetup setups[] = {
    {"default", [](std::ostream&) {}},
    {"precision 3", [](std::ostream& os) { os << std::setprecision(3); }},
    {"precision 10", [](std::ostream& os) { os << std::setprecision(10); }},
    {"fixed", [](std::ostream& os) { os << std::fixed; }},
    {"scientific", [](std::ostream& os) { os << std::scientific; }},
    {"showpos", [](std::ostream& os) { os << std::showpos; }},
    {"showpoint", [](std::ostream& os) { os << std::showpoint; }},
    {"hex", [](std::ostream& os) { os << std::hex; }},
    {"width", [](std::ostream& os) { os << std::setw(9); }},
    {"grouping",
     [](std::ostream& os) { os.imbue(std::locale(std::locale::classic(), new Thousands)); }},
    {"fail", [](std::ostream& os) { os.setstate(std::ios::failbit); }},
};

template <class T, class Write>
void expectSameAsTheStream(const T& value, Write write) {
    for (const StreamSetup& setup : setups) {
        std::ostringstream plain;
        std::ostringstream stream;
        setup.apply(plain);
        setup.apply(stream);
        write(plain);
        stream << value;
        EXPECT_EQ(stream.str(), plain.str()) << setup.name << ' ' << value;
    }
}

TEST(PlainNumbers, DoublesAreWrittenAsTheStreamWritesThem) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             41903.0,
                             -41903.0,
                             999999.0,
                             -999999.0,
                             1e6,
                             -1e6,
                             1000001.0,
                             999999.5,
                             0.5,
                             -0.25,
                             123456.7,
                             1e-5,
                             4e9,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double value : values)
        expectSameAsTheStream(value, [value](std::ostream& os) { plainNumbers::write(os, value); });
}

TEST(PlainNumbers, CountsAndOtherTypesAreWrittenAsTheStreamWritesThem) {
    for (std::size_t count : {std::size_t(0), std::size_t(7), std::size_t(100),
                              std::size_t(123456789), std::numeric_limits<std::size_t>::max()})
        expectSameAsTheStream(count,
                              [count](std::ostream& os) { plainNumbers::writeCount(os, count); });
    for (float value : {0.0f, 12345.0f, 0.1f})
        expectSameAsTheStream(value, [value](std::ostream& os) { plainNumbers::write(os, value); });
}

}  // namespace
