/*
 * Checks how misreading judges the text of an option under two readings, once for unsigned and
 * once for double. Each test walks a table whose rows hold a text and the verdict expected from
 * each reading. Where the two verdicts differ, the whole reading refuses a text that the
 * documented one lets through.
 */
#include "app/runOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The program's reading refuses only texts without a documented reading; the lab's also every
// text that is not one whole number of the option's type. "" stands for accepted.
struct Case {
    const char* text;
    const char* documented;
    const char* whole;
};

// Both outcomes become strings so that one comparison covers them; a refusal with an empty reason
// would look like acceptance here.
std::string verdict(const std::optional<std::string>& why) { return why.value_or(""); }

TEST(OptionMisreading, WholeNumbers) {
    // 4294967295 is the largest value accepted and 4294967296 the first refused. A minus sign
    // before digits is refused even for zero, while "-x" has no number after its sign and so is
    // refused by the whole reading only.
    const Case cases[] = {
        {"10", "", ""},
        {"+7", "", ""},
        {"007", "", ""},
        {"4294967295", "", ""},
        {"10 ", "", ""},  // a blank after the number still leaves it whole
        {"4294967296", "the value is larger than 4294967295",
         "the value is larger than 4294967295"},
        {"99999999999999999999999", "the value is larger than 4294967295",
         "the value is larger than 4294967295"},
        {"-1", "the value cannot be negative", "the value cannot be negative"},
        {"-0", "the value cannot be negative", "the value cannot be negative"},
        {"12abc", "", "the value is not a whole number"},
        {"1e9", "", "the value is not a whole number"},
        {"1.5", "", "the value is not a whole number"},
        {"abc", "", "the value is not a whole number"},
        {"-x", "", "the value is not a whole number"},
        {"", "", "the value is not a whole number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.documented, verdict(misreading<unsigned>(c.text, OptionReading::documented)))
            << c.text;
        EXPECT_EQ(c.whole, verdict(misreading<unsigned>(c.text, OptionReading::whole))) << c.text;
    }
}

TEST(OptionMisreading, Numbers) {
    const char* outside = "the number lies outside the range of a double";
    const char* nonFinite = "the value is not a finite number";
    // Too large a magnitude is refused, too small a one is not. "INF" is refused by both readings,
    // but "info" merely begins like it and counts as no number, which the documented reading
    // accepts.
    const Case cases[] = {
        {"0.5", "", ""},
        {".5", "", ""},
        {"-2e-3", "", ""},
        {"1e308", "", ""},
        {"1e-400", "", ""},  // the nearest double, 0
        {"1e400", outside, outside},
        {"-1e400", outside, outside},
        {"nan", nonFinite, nonFinite},
        {"INF", nonFinite, nonFinite},
        {"-infinity", nonFinite, nonFinite},
        {"2.5\t", "", ""},
        {"0.5x", "", "the value is not a number"},
        {"1e", "", "the value is not a number"},
        {"info", "", "the value is not a number"},
        {"", "", "the value is not a number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.documented, verdict(misreading<double>(c.text, OptionReading::documented)))
            << c.text;
        EXPECT_EQ(c.whole, verdict(misreading<double>(c.text, OptionReading::whole))) << c.text;
    }
}

}  // namespace
