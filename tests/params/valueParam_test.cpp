/*
 * Checks how a typed parameter converts its value to text and back, and what it keeps when a text
 * cannot be read. Conversions run on single parameters without a parser, mostly as tables of input
 * and expected result. Reading starts from a known value, so that a kept value can be told from a
 * stored one. The default text is tested apart from the current value, since later changes must
 * not reach it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "params/eoValueParam.h"

namespace {

using DoublePair = std::pair<double, double>;

// The first object gives only the value and the name, so it shows the defaults: a fixed
// description, letter 0 for no letter, and not mandatory.
TEST(ValueParam, ConstructorDefaultsAndGivenFields) {
    const eoValueParam<unsigned int> bare(10, "x");
    EXPECT_EQ(bare.name(), "x");
    EXPECT_EQ(bare.defaultText(), "10");
    EXPECT_EQ(bare.helpText(), "No description");
    EXPECT_EQ(bare.letter(), 0);
    EXPECT_FALSE(bare.mandatory());

    const eoValueParam<double> full(0.01, "rate", "Flip rate", 'M', true);
    EXPECT_EQ(full.defaultText(), "0.01");
    EXPECT_EQ(full.helpText(), "Flip rate");
    EXPECT_EQ(full.letter(), 'M');
    EXPECT_TRUE(full.mandatory());
}

// Doubles appear with six significant digits and no padding zeros: 1234.5678 becomes 1234.57 and
// 100.0 becomes 100. A pair is its two numbers with one blank between them.
TEST(ValueParam, ToTextOfEveryValueType) {
    struct Case {
        std::string written;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {eoValueParam<unsigned int>(10, "u").toText(), "10"},
        {eoValueParam<unsigned long>(4000000000UL, "ul").toText(), "4000000000"},
        {eoValueParam<double>(1234.5678, "d").toText(), "1234.57"},
        {eoValueParam<double>(100.0, "d").toText(), "100"},
        {eoValueParam<double>(1000.0, "d").toText(), "1000"},
        {eoValueParam<double>(0.5, "d").toText(), "0.5"},
        {eoValueParam<double>(0.15, "d").toText(), "0.15"},
        {eoValueParam<bool>(true, "b").toText(), "1"},
        {eoValueParam<bool>(false, "b").toText(), "0"},
        {eoValueParam<DoublePair>({1.5, 0.25}, "p").toText(), "1.5 0.25"},
        {eoValueParam<DoublePair>({1234.5678, 12.5}, "p").toText(), "1234.57 12.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

// Written straight into a stream, a value shows as toText() would show it there, however the
// stream is shaped: a shaped one gets the text, never the shaped number.
TEST(ValueParam, WriteTextGivesTheCharactersOfToTextOnEveryStream) {
    // Pointers to the common base let one loop run over different value types. Negative zero is
    // included because its sign must survive.
    const std::vector<std::shared_ptr<const eoParam>> params = {
        std::make_shared<eoValueParam<unsigned int>>(10, "u"),
        std::make_shared<eoValueParam<double>>(1234.5678, "d"),
        std::make_shared<eoValueParam<double>>(-0.0, "d"),
        std::make_shared<eoValueParam<bool>>(true, "b"),
        std::make_shared<eoValueParam<DoublePair>>(DoublePair{41903.25, 1e-7}, "p"),
        std::make_shared<eoValueParam<std::string>>("two words", "s"),
    };
    // Each function shapes a stream before the value is written. The width shows whether a pair
    // goes out in one piece: its text has 13 characters, so a width of 12 adds nothing, but a
    // first number written alone would be padded. Under boolalpha, true must still appear as 1.
    const std::vector<std::function<void(std::ostream&)>> shapes = {
        [](std::ostream&) {},
        [](std::ostream& os) { os << std::setw(12) << std::setfill('*'); },
        [](std::ostream& os) { os << std::fixed << std::setprecision(2); },
        [](std::ostream& os) { os << std::boolalpha << std::showpos; },
        [](std::ostream& os) {
            // The locale takes ownership of the facet, so nothing deletes it here. The facet has
            // the standard punctuation, but the stream's locale no longer equals the classic one.
            os.imbue(std::locale(std::locale::classic(), new std::numpunct<char>));
        },
    };
    for (const auto& param : params)
        for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
            std::ostringstream direct;
            std::ostringstream viaText;
            // Both streams are new and shaped alike for every pair of value and shape, because a
            // width is spent by the first write.
            shapes[shape](direct);
            shapes[shape](viaText);
            param->writeText(direct);
            viaText << param->toText();
            EXPECT_EQ(viaText.str(), direct.str()) << param->name() << ", shape " << shape;
        }
}

// Reading stops at the first character that does not fit: "12abc" gives 12, and "0.125" gives a
// genuine 0 for the unsigned. "99999999999" is too large for a 32-bit unsigned, so 7 stays, while
// the double holds it.
TEST(ValueParam, NumbersKeepTheirValueUnlessANumberCanBeRead) {
    struct Case {
        std::string text;
        unsigned int expectedUnsigned;
        double expectedDouble;
    };
    // Both start at 7; a failed extraction must not leave the 0 it stores.
    const std::vector<Case> cases = {
        {"abc", 7, 7.0},    {"12abc", 12, 12.0}, {"", 7, 7.0},
        {"  42", 42, 42.0}, {"0.125", 0, 0.125}, {"99999999999", 7, 99999999999.0},
        {"-", 7, 7.0},
    };
    for (const Case& c : cases) {
        eoValueParam<unsigned int> whole(7, "u");
        eoValueParam<double> real(7.0, "d");
        whole.fromText(c.text);
        real.fromText(c.text);
        EXPECT_EQ(whole.current(), c.expectedUnsigned) << '"' << c.text << '"';
        EXPECT_EQ(real.current(), c.expectedDouble) << '"' << c.text << '"';
    }
}

// 5000000000 lies above 4294967295, the largest 32-bit value, so this relies on a 64-bit unsigned
// long.
TEST(ValueParam, UnsignedLongReadsBeyondUnsignedInt) {
    eoValueParam<unsigned long> count(0, "n");
    count.fromText("5000000000");
    EXPECT_EQ(count.current(), 5000000000UL);
}

// Unreadable words are tried from both starting values, since one start could not tell keeping the
// value from setting it. Even "true" counts as unreadable; only the empty text, 0 and 1 have an
// effect.
TEST(ValueParam, BoolReadsEmptyAsTrueAndOnlyZeroOrOne) {
    struct Case {
        bool initial;
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {false, "", true},     {true, "0", false},   {false, "1", true},
        {false, "yes", false}, {true, "yes", true},  {false, "2", false},
        {true, "2", true},     {true, "true", true}, {false, "true", false},
    };
    for (const Case& c : cases) {
        eoValueParam<bool> flag(c.initial, "b");
        flag.fromText(c.text);
        EXPECT_EQ(flag.current(), c.expected) << c.initial << " then \"" << c.text << '"';
    }
}

// The halves are kept separately: "3 x" replaces the first number and leaves 0.25 in the second.
// When the first cannot be read, both stay.
TEST(ValueParam, PairReadsFirstThenSecondAndKeepsWhatIsMissing) {
    struct Case {
        std::string text;
        DoublePair expected;
    };
    const std::vector<Case> cases = {
        {"3 4", {3.0, 4.0}},
        {"3", {3.0, 0.25}},
        {"abc", {1.5, 0.25}},
        {"3 x", {3.0, 0.25}},
    };
    for (const Case& c : cases) {
        eoValueParam<DoublePair> pair({1.5, 0.25}, "p");
        pair.fromText(c.text);
        EXPECT_EQ(pair.current(), c.expected) << '"' << c.text << '"';
    }
}

// Both ways of changing the value are tried, direct assignment and reading a text, and neither may
// alter the default recorded at construction.
TEST(ValueParam, DefaultTextStaysTheInitialValue) {
    eoValueParam<unsigned int> count(10, "x");
    count.current() = 7;
    EXPECT_EQ(count.toText(), "7");
    count.fromText("9");
    EXPECT_EQ(count.toText(), "9");
    EXPECT_EQ(count.defaultText(), "10");
}

}  // namespace
