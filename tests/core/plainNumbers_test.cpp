/*
 * Holds the plainNumbers writers to one rule: their output equals what operator<< gives on a
 * stream set up the same way. A shared helper runs a value through a table of stream setups,
 * writing it once with the function under test and once with the stream, and compares the two
 * strings. The tests differ only in the values they feed it: chosen doubles, thousands of
 * generated ones, counts and floats. No expected text is spelled out, as the standard stream is
 * the reference.
 */
#include "core/plainNumbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Groups digits in threes: a locale whose numbers the stream writes otherwise than to_chars.
class Thousands : public std::numpunct<char> {
  protected:
    // The last group size repeats, so 41903 becomes 41,903 and 1000001 becomes 1,000,001.
    std::string do_grouping() const override { return "\3"; }
};

// Every way a stream may be set up to shape numbers, and the default one.
struct StreamSetup {
    // Printed when a comparison fails, to tell which setup broke.
    const char* name;
    std::function<void(std::ostream&)> apply;
};

// Some setups test more than digits. A width holds for one output only and is then reset, a stream
// in the fail state must receive nothing, and the locale takes ownership of the facet made with
// new.
const StreamSetup setups[] = {
    {"default", [](std::ostream&) {}},
    {"precision 3", [](std::ostream& os) { os << std::setprecision(3); }},
    {"precision 10", [](std::ostream& os) { os << std::setprecision(10); }},
    {"fixed", [](std::ostream& os) { os << std::fixed; }},
    {"scientific", [](std::ostream& os) { os << std::scientific; }},
    {"showpos", [](std::ostream& os) { os << std::showpos; }},
    {"showpoint", [](std::ostream& os) { os << std::showpoint; }},
    {"uppercase", [](std::ostream& os) { os << std::uppercase; }},
    {"precision 0", [](std::ostream& os) { os << std::setprecision(0); }},
    {"precision 17", [](std::ostream& os) { os << std::setprecision(17); }},
    {"precision 18", [](std::ostream& os) { os << std::setprecision(18); }},
    {"precision -1", [](std::ostream& os) { os << std::setprecision(-1); }},
    {"hex", [](std::ostream& os) { os << std::hex; }},
    {"width", [](std::ostream& os) { os << std::setw(9); }},
    {"grouping",
     [](std::ostream& os) { os.imbue(std::locale(std::locale::classic(), new Thousands)); }},
    {"fail", [](std::ostream& os) { os.setstate(std::ios::failbit); }},
};

template <class T, class Write>
void expectSameAsTheStream(const T& value, Write write) {
    for (const StreamSetup& setup : setups) {
        // Two new streams for each setup, since a used width or a fail bit would carry over to the
        // next comparison.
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
    // Many values sit around the switch to exponents: at default precision 999999 is written in
    // full, while 1e6 becomes 1e+06. Negative zero must keep its sign, and infinities and NaN must
    // match as well.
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

// Averages and deviations of a run are any finite doubles: every bit pattern, quotients of
// small whole numbers, and numbers on the edge of rounding at each precision.
TEST(PlainNumbers, EveryKindOfFiniteDoubleIsWrittenAsTheStreamWritesIt) {
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937_64 draw(20261225);
    std::vector<double> values;
    while (values.size() < 3000) {
        const double value = std::bit_cast<double>(draw());
        // Random bits may also form an infinity or a NaN. Those are dropped, and drawing goes on
        // until 3000 finite values are held.
        if (std::isfinite(value)) values.push_back(value);
    }
    for (int i = 0; i < 1000; ++i)
        values.push_back(double(draw() % 2000000) / double(1 + draw() % 997) - 1000.0);
    // Takes three values at each edge: the next double towards zero, the edge itself, since
    // nextafter returns it when both arguments are equal, and the next double upwards.
    for (double edge : {0.5, 9.5, 99999.95, 999999.5, 9999995.0, 0.000123456785, 1e-5, 1e21})
        for (double toward : {0.0, edge, std::numeric_limits<double>::infinity()})
            values.push_back(std::nextafter(edge, toward));
    // The extremes of magnitude: in fixed notation the largest double has 309 digits before the
    // point, which a buffer must hold.
    values.push_back(std::numeric_limits<double>::denorm_min());
    values.push_back(-std::numeric_limits<double>::max());
    for (double value : values)
        expectSameAsTheStream(value, [value](std::ostream& os) { plainNumbers::write(os, value); });
}

TEST(PlainNumbers, CountsAndOtherTypesAreWrittenAsTheStreamWritesThem) {
    // Unlike doubles, whole numbers do change under the hex setup, so a writer of plain decimal
    // digits must notice it.
    for (std::size_t count : {std::size_t(0), std::size_t(7), std::size_t(100),
                              std::size_t(123456789), std::numeric_limits<std::size_t>::max()})
        expectSameAsTheStream(count,
                              [count](std::ostream& os) { plainNumbers::writeCount(os, count); });
    // The stream widens a float to double before writing: at precision 17, 0.1f gives
    // 0.10000000149011612, not 0.1.
    for (float value : {0.0f, 12345.0f, 0.1f})
        expectSameAsTheStream(value, [value](std::ostream& os) { plainNumbers::write(os, value); });
}

}  // namespace
