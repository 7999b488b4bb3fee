/*
 * Pins the exact text a parser produces for its parameters in three forms: the help message, the
 * pending problems, and a listing that can be read back as a parameter file. The fixture owns five
 * parameters and one parser. A test calls parse() first, because it creates the parser and then
 * registers the parameters, and help() needs that parser. Section banners are also checked
 * directly on a stream, since their padding depends on the stream's state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <ios>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "params/eoParser.h"
#include "params/eoValueParam.h"

namespace {

// Pads to the 40-character column of the listing. The text must have at most 40 characters,
// because the subtraction is unsigned: "--help=1" has 8 characters and gets 32 blanks.
std::string field40(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

// Sections registered out of byte order, one of them longer than its banner field.
class ParserTexts : public testing::Test {
  protected:
    // The words are taken by value so that the program name can go in front, where argv[0]
    // belongs. Within Main, the expected texts keep the order of registration: count, verbose,
    // rate.
    void parse(std::vector<const char*> words) {
        words.insert(words.begin(), "prog");
        parser = std::make_unique<eoParser>(words.size(), words.data());
        parser->addParam(needed, "Tuning");
        parser->addParam(count, "Main");
        parser->addParam(verbose, "Main");
        parser->addParam(rate, "Main");
        parser->addParam(deep, "Long_section_name_over_20");
    }

    // Calling this can change what the parser says next: pending problems are written by one call
    // and gone in the following one, so two calls in one test may return different texts.
    std::string help() {
        std::ostringstream os;
        parser->writeHelp(os);
        return os.str();
    }

    eoValueParam<unsigned int> needed{3, "needed", "Must be given", 'n', true};
    eoValueParam<unsigned int> count{1, "count", "How many", 'x'};
    eoValueParam<bool> verbose{false, "verbose", "Talk more", 'v'};
    eoValueParam<double> rate{0.5, "rate", "Rate"};
    eoValueParam<unsigned int> deep{2, "deep"};
    std::unique_ptr<eoParser> parser;
};

// -x5 sets count to 5, yet the help must print its default, 1. The required parameter is not
// given, but the help request takes precedence over reporting that.
TEST_F(ParserTexts, FullHelpShowsDefaultsByteForByte) {
    parse({"-h", "-x5"});
    ASSERT_TRUE(parser->helpWanted());
    EXPECT_EQ(help(),
              "prog: \n"
              "\n"
              "Usage: prog [Options]\n"
              "Options of the form \"-f[=Value]\" or \"--Name[=value]\"\n"
              "Where:\n"
              "\n"
              "######                 General    ######\n"
              "-h, --help:\tPrints this message\n"
              "            Optional. By default: 0\n"
              "--stopOnUnknownParam:\tStop if unkown param entered\n"
              "            Optional. By default: 1\n"
              "\n"
              "######    Long_section_name_over_20    ######\n"
              "--deep:\tNo description\n"
              "            Optional. By default: 2\n"
              "\n"
              "######                    Main    ######\n"
              "-x, --count:\tHow many\n"
              "            Optional. By default: 1\n"
              "-v, --verbose:\tTalk more\n"
              "            Optional. By default: 0\n"
              "--rate:\tRate\n"
              "            Optional. By default: 0.5\n"
              "\n"
              "######                  Tuning    ######\n"
              "-n, --needed:\tMust be given\n"
              "            Required. By default: 3\n"
              "\n"
              "@param_file \t defines a file where the parameters are stored\n"
              "\n");
}

// -n4 supplies the required parameter, which leaves --foo as the single problem.
TEST_F(ParserTexts, ProblemsAloneAreWrittenOnceThenTheFullHelp) {
    parse({"-n4", "--foo"});
    ASSERT_TRUE(parser->helpWanted());
    EXPECT_EQ(help(),
              "Unknown parameter: --foo entered, type -h or --help to see available parameters\n");
    // The call above used up the problem, so this one falls through to the full help.
    EXPECT_TRUE(help().starts_with("prog: \n\nUsage: prog [Options]\n"));
}

TEST_F(ParserTexts, ListingCommentsOutWhatWasNotGivenAndStaysLeftAdjusted) {
    parse({"-h", "-x5", "--needed=4"});
    // Direct assignment changes the value without marking the parameter as given. The listing
    // therefore shows the current 9, not the default 2, but behind a comment sign.
    deep.current() = 9;
    std::ostringstream os;
    parser->writeText(os);

    // The stream starts out right-adjusted, so General stands at the right of its banner. Writing
    // the first parameters switches the stream to left, which is why Main and Tuning are padded
    // after the name.
    EXPECT_EQ(os.str(), "\n######                 General    ######\n" + field40("--help=1") +
                            " # -h : Prints this message\n# " + field40("--stopOnUnknownParam=1") +
                            " # Stop if unkown param entered\n"
                            "\n######    Long_section_name_over_20    ######\n# " +
                            field40("--deep=9") + " # No description\n" +
                            "\n######    Main                    ######\n" + field40("--count=5") +
                            " # -x : How many\n# " + field40("--verbose=0") +
                            " # -v : Talk more\n# " + field40("--rate=0.5") + " # Rate\n" +
                            "\n######    Tuning                  ######\n" + field40("--needed=4") +
                            " # -n : Must be given REQUIRED \n");
    EXPECT_EQ(os.flags() & std::ios::adjustfield, std::ios::left);
}

TEST_F(ParserTexts, ListingReadBackThroughAFileGivesTheGivenValues) {
    parse({"-x5", "--rate=0.123456789", "-v", "-n7"});
    deep.current() = 9;
    const std::string path = testing::TempDir() + "listing.param";
    {
        // The enclosing block closes the file, which flushes the listing before the second parser
        // opens it.
        std::ofstream file(path);
        parser->writeText(file);
    }

    const std::string fileWord = "@" + path;
    eoValueParam<unsigned int> count2{1, "count", "How many", 'x'};
    eoValueParam<bool> verbose2{false, "verbose", "Talk more", 'v'};
    eoValueParam<double> rate2{0.5, "rate", "Rate"};
    eoValueParam<unsigned int> needed2{3, "needed", "Must be given", 'n', true};
    eoValueParam<unsigned int> deep2{2, "deep"};
    const char* const argv[] = {"prog", fileWord.c_str()};
    eoParser reread(2, argv);
    // The section differs from the listing's on purpose: banner lines begin with # and are read as
    // comments, so they do not affect which parameter gets a value.
    for (eoParam* param : std::vector<eoParam*>{&count2, &verbose2, &rate2, &needed2, &deep2}) {
        reread.addParam(*param, "Any");
    }

    EXPECT_EQ(count2.current(), 5u);
    EXPECT_TRUE(verbose2.current());
    // The listing carries six significant digits, so 0.123456789 comes back rounded.
    EXPECT_EQ(rate2.current(), 0.123457);
    EXPECT_EQ(needed2.current(), 7u);
    // The 9 was written on a commented line, so the default survives the round trip.
    EXPECT_EQ(deep2.current(), 2u);
    EXPECT_FALSE(reread.helpWanted());
}

// The name sits in a field of 20 characters between margins of four blanks. Krizanje has 8
// characters, so 12 blanks go before or after it, while a name of 21 widens the banner. An empty
// section name is shown as General.
TEST(SectionBanner, UsesTheStreamsAdjustmentAndNeverCuts) {
    struct Case {
        std::string section;
        bool left;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", false, "\n######                 General    ######\n"},
        {"Krizanje", false, "\n######                Krizanje    ######\n"},
        {"Krizanje", true, "\n######    Krizanje                ######\n"},
        {"Exactly_twenty_chars", false, "\n######    Exactly_twenty_chars    ######\n"},
        {"Twenty_one_characters", true, "\n######    Twenty_one_characters    ######\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        if (c.left) os << std::left;
        writeSectionBanner(os, c.section);
        EXPECT_EQ(os.str(), c.expected) << c.section;
    }
}

}  // namespace
