/*
 * Checks how a parser turns command-line words, parameter files and later text into parameter
 * values, and how it reports words it cannot place. The usual path is to build an argument vector,
 * construct the parser from it, register a few parameters and compare their values right after
 * registration. Files are written to the temporary directory and named to the parser by a word
 * starting with @. Argument vectors hold bare pointers, so the strings behind them must outlive
 * their use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ios>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "params/eoParameterFile.h"
#include "params/eoParser.h"
#include "params/eoValueParam.h"

namespace {

const std::string unknownEnding = " entered, type -h or --help to see available parameters\n";

// An empty list still yields one word, the command name, so the parser sees an ordinary call
// without options.
std::vector<const char*> commandLine(const std::vector<const char*>& words) {
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

std::string tempFile(const std::string& name, const std::string& content) {
    const std::string path = testing::TempDir() + name;
    // The unnamed stream is destroyed at the end of this statement, so the file is closed before
    // its path is returned. A later call with the same name replaces the content.
    std::ofstream(path) << content;
    return path;
}

// Pending problems are used up by being written, so a test that compares them must do so on the
// first call.
std::string helpOf(eoParser& parser) {
    std::ostringstream os;
    parser.writeHelp(os);
    return os.str();
}

// A small registry: a counted option with a letter, a flag, and a double without a letter.
struct Options {
    eoValueParam<unsigned int> count{1, "count", "How many", 'x'};
    eoValueParam<bool> verbose{false, "verbose", "Talk more", 'v'};
    eoValueParam<double> rate{0.5, "rate", "Rate"};

    // The parser works on these members themselves, so this object must be alive whenever values
    // are applied. Words already read take effect here: after -x5, count is 5 when this returns.
    void registerWith(eoParser& parser) {
        parser.addParam(count, "Main");
        parser.addParam(verbose, "Main");
        parser.addParam(rate, "Main");
    }
};

// One row of the table: the words, then the state expected after registration. There is no field
// for rate because no row gives it, so the test compares it with its default.
struct CommandLineCase {
    std::vector<const char*> words;
    unsigned int count;
    bool verbose;
    bool helpWanted;
    std::string problems;  // what writeHelp reports when only problems are pending
    std::string warnings = "";
};

class ParserCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ParserCommandLine, GivesValuesAndProblems) {
    const CommandLineCase& c = GetParam();
    const std::vector<const char*> argv = commandLine(c.words);
    // Capturing has to start before construction, because the warning about a lone "-" is printed
    // while the constructor runs.
    testing::internal::CaptureStdout();
    eoParser parser(argv.size(), argv.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warnings);
    Options options;
    options.registerWith(parser);

    EXPECT_EQ(options.count.current(), c.count);
    EXPECT_EQ(options.verbose.current(), c.verbose);
    EXPECT_EQ(options.rate.current(), 0.5);
    EXPECT_EQ(parser.helpWanted(), c.helpWanted);
    // Problems are compared in full. With none expected, wanted help is recognised by its opening
    // lines alone, and rows that want neither skip the call.
    if (!c.problems.empty()) {
        EXPECT_EQ(helpOf(parser), c.problems);
    } else if (c.helpWanted) {
        EXPECT_TRUE(helpOf(parser).starts_with("prog: \n\nUsage: prog [Options]\n"));
    }
}

// These constants are built from unknownEnding, which has to be defined above them: such objects
// in one source file are initialised in the order of their definitions.
const std::string unknownAlpha = "Unknown parameter: --alpha" + unknownEnding;
const std::string unknownZeta = "Unknown parameter: --zeta" + unknownEnding;
const std::string unknownB = "Unknown parameter: -b" + unknownEnding;
const std::string unknownQ = "Unknown parameter: -q" + unknownEnding;

// In the row with -x and a separate 5, count stays 1, because a value must be part of its option's
// word; the 5 is ignored without a report. With --help=0 and a lone "-", the explicit 0 beats the
// dash's request for help. With --stopOnUnknownParam=0, neither --foo nor -q makes help wanted.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserCommandLine,
    testing::Values(
        CommandLineCase{{}, 1, false, false, ""}, CommandLineCase{{"-h"}, 1, false, true, ""},
        CommandLineCase{{"--help"}, 1, false, true, ""},
        CommandLineCase{{"-h=1"}, 1, false, true, ""},
        CommandLineCase{{"--help=1"}, 1, false, true, ""},
        CommandLineCase{{"--help=0"}, 1, false, false, ""},
        // Letters win over names, whatever their order.
        CommandLineCase{{"-h", "--help=0"}, 1, false, true, ""},
        CommandLineCase{{"--help=0", "-h"}, 1, false, true, ""},
        CommandLineCase{{"-x5", "--count=7"}, 5, false, false, ""},
        CommandLineCase{{"--count=7", "-x5"}, 5, false, false, ""},
        CommandLineCase{{"-x5"}, 5, false, false, ""},
        CommandLineCase{{"-x=5"}, 5, false, false, ""},
        CommandLineCase{{"--count=5"}, 5, false, false, ""},
        // A bare option gives the empty text: an unsigned keeps its value, a flag switches on.
        CommandLineCase{{"-x", "-v"}, 1, true, false, ""},
        CommandLineCase{{"--count", "--verbose"}, 1, true, false, ""},
        CommandLineCase{{"-x", "5"}, 1, false, false, ""},
        CommandLineCase{{"-x5", "-x6"}, 6, false, false, ""},
        CommandLineCase{{"--count=5", "--count=6"}, 6, false, false, ""},
        CommandLineCase{{"-v0", "-x3"}, 3, false, false, ""},
        CommandLineCase{{"--foo=1"}, 1, false, true, "Unknown parameter: --foo" + unknownEnding},
        CommandLineCase{{"-q"}, 1, false, true, unknownQ},
        // Names before letters, each in key order.
        CommandLineCase{{"-q", "--zeta", "-x2", "-b", "--alpha=3"},
                        2,
                        false,
                        true,
                        unknownAlpha + unknownZeta + unknownB + unknownQ},
        CommandLineCase{{"--stopOnUnknownParam=0", "--foo=1", "-q"}, 1, false, false, ""},
        // A help request hides the pending problems.
        CommandLineCase{{"-h", "--foo=1"}, 1, false, true, ""},
        // The lone "-" stops the reading and asks for help.
        CommandLineCase{{"-x5", "-", "-x7", "-v"}, 5, false, true, "", "Missing parameter\n"},
        CommandLineCase{{"--help=0", "-"}, 1, false, false, "", "Missing parameter\n"}));

// "--" and "--=" both give the empty name, which is reported once, and "-=" is taken as the letter
// =. The empty words and "\xFF\xFE" have no leading dash and drop out silently.
TEST(Parser, ArbitraryWordsAreReadSafely) {
    const std::string longName(10000, 'n');
    const std::string longWord = "--" + longName + "=" + std::string(10000, 'v');
    const std::vector<const char*> argv = commandLine(
        {"", "--", "--=", "-=", "-\xE8", "--\x9A=\xE6", "\xFF\xFE", longWord.c_str(), "-x", ""});
    eoParser parser(argv.size(), argv.data());
    Options options;
    options.registerWith(parser);

    EXPECT_EQ(options.count.current(), 1u);
    EXPECT_TRUE(parser.helpWanted());
    // Keys compare byte-wise, so bytes above 127 come last.
    EXPECT_EQ(helpOf(parser), "Unknown parameter: --" + unknownEnding + "Unknown parameter: --" +
                                  longName + unknownEnding + "Unknown parameter: --\x9A" +
                                  unknownEnding + "Unknown parameter: -=" + unknownEnding +
                                  "Unknown parameter: -\xE8" + unknownEnding);
}

TEST(Parser, MissingOrNullArgumentsGiveAnEmptyCommandName) {
    const char* const onlyNull[] = {nullptr};
    // The count claims three words while the vector is null, so the count alone must not lead to a
    // read. The other parser has a vector but no words. In both, the empty name leaves two blanks
    // after "Usage:".
    eoParser fromNullVector(3, nullptr);
    eoParser fromNoWords(0, onlyNull);
    for (eoParser* parser : {&fromNullVector, &fromNoWords}) {
        EXPECT_FALSE(parser->helpWanted());
        EXPECT_TRUE(helpOf(*parser).starts_with(": \n\nUsage:  [Options]\n"));
    }
}

TEST(Parser, LeavesRegisteredParametersToTheirOwner) {
    Options options;
    {
        // The parser lives only in this block and sets count to 4 during registration. Afterwards
        // the parameter must still accept a new text and know its default, so destroying a parser
        // must not end or reset it.
        const std::vector<const char*> argv = commandLine({"-x4"});
        const auto parser = std::make_unique<eoParser>(argv.size(), argv.data());
        options.registerWith(*parser);
    }
    options.count.fromText("6");
    EXPECT_EQ(options.count.current(), 6u);
    EXPECT_EQ(options.count.defaultText(), "1");
}

// The parameter is missing at registration and again when readText applies the options once more,
// so the same line is expected twice. Missing parameters are listed before unknown ones.
TEST(Parser, ReportsMissingMandatoryParameterAtEveryApplication) {
    const std::vector<const char*> argv = commandLine({});
    eoParser parser(argv.size(), argv.data());
    eoValueParam<unsigned int> needed(3, "needed", "Must be given", 'n', true);
    parser.addParam(needed, "Main");
    std::istringstream more("--other=1");
    parser.readText(more);

    eoParameterLoader& loader = parser;
    EXPECT_FALSE(loader.isGiven(needed));
    EXPECT_TRUE(parser.helpWanted());
    EXPECT_EQ(helpOf(parser),
              "Required parameter: needed missing\n"
              "Required parameter: needed missing\n"
              "Unknown parameter: --other" +
                  unknownEnding);
}

// Registration comes before the text here, so readText itself must pass the new values on. Blanks
// and line ends both separate words, which gives three options from two lines.
TEST(Parser, ReadTextAppliesLaterOptionsToRegisteredParameters) {
    const std::vector<const char*> argv = commandLine({"-x2"});
    eoParser parser(argv.size(), argv.data());
    Options options;
    options.registerWith(parser);
    std::istringstream more("--count=9 -v\n--rate=0.75");
    parser.readText(more);

    // The letter given on the command line still wins over the later name.
    EXPECT_EQ(options.count.current(), 2u);
    EXPECT_TRUE(options.verbose.current());
    EXPECT_EQ(options.rate.current(), 0.75);
}

class ParserFile : public testing::Test {
  protected:
    // The vector ends with this call, so the returned parser may not depend on it later. The
    // options belong to the fixture and outlive a parser held in the test body.
    std::unique_ptr<eoParser> parse(const std::vector<const char*>& words) {
        const std::vector<const char*> argv = commandLine(words);
        auto parser = std::make_unique<eoParser>(argv.size(), argv.data());
        options.registerWith(*parser);
        return parser;
    }

    Options options;
};

// A # hides the rest of its line even without a blank after it. If -x8 were read, it would beat
// --count=5, since letters win over names. \section{Other} turns reading off, for the -v on the
// next line too, until \section{MyParserOptions} turns it on again.
TEST_F(ParserFile, SkipsCommentsAndForeignSections) {
    const std::string path = tempFile("commented.param",
                                      "# --count=9 on a comment line\n"
                                      "--count=5 #--verbose -x8\n"
                                      "\\section{Other} --rate=9\n"
                                      "-v\n"
                                      "\\section{MyParserOptions}\n"
                                      "--rate=0.25\n");
    const std::string fileWord = "@" + path;
    const auto parser = parse({fileWord.c_str()});

    EXPECT_EQ(options.count.current(), 5u);
    EXPECT_FALSE(options.verbose.current());
    EXPECT_EQ(options.rate.current(), 0.25);
    EXPECT_FALSE(parser->helpWanted());
}

// --count=8 stands before the file word and still wins over the file's 5, so precedence does not
// follow word order. Opening the second file would throw, so the test passes only if that word is
// skipped.
TEST_F(ParserFile, CommandLineOverridesFileAndOnlyTheFirstFileIsRead) {
    const std::string path = tempFile("override.param", "--count=5 --rate=0.25");
    const std::string fileWord = "@" + path;
    const auto parser = parse({"--count=8", fileWord.c_str(), "@does-not-exist"});

    EXPECT_EQ(options.count.current(), 8u);
    EXPECT_EQ(options.rate.current(), 0.25);
}

TEST_F(ParserFile, EmptyFileGivesNothing) {
    std::string fileWord = "@";
    fileWord += tempFile("empty.param", "");
    const auto parser = parse({fileWord.c_str()});

    EXPECT_EQ(options.count.current(), 1u);
    EXPECT_FALSE(parser->helpWanted());
}

TEST_F(ParserFile, MissingFileThrowsWithItsName) {
    const std::string name = testing::TempDir() + "no-such-file.param";
    const std::string fileWord = "@" + name;
    try {
        parse({fileWord.c_str()});
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // The message carries the path without the leading @.
        EXPECT_EQ(std::string(error.what()), "Could not open response file: " + name);
    }
}

// A word of `size` bytes that gives count the value 9.
std::string countWordOfSize(std::streamsize size) {
    // The prefix replaces exactly 8 zeros, so the size stays as asked. It must be at least 9, or
    // the final digit would overwrite the equals sign: size 12 gives "--count=0009", which reads
    // as 9.
    std::string word(static_cast<std::size_t>(size), '0');
    word.replace(0, 8, "--count=");
    word.back() = '9';
    return word;
}

// Short options, blank-separated, filling exactly `size` bytes, as an endless source would.
std::string wordsOfSize(std::streamsize size) {
    std::string words;
    while (static_cast<std::streamsize>(words.size()) + 4 <= size) words += "-x1 ";
    // Blanks fill the 0 to 3 bytes left after the last whole group: size 10 gives two groups of 4
    // and two blanks.
    words.resize(static_cast<std::size_t>(size), ' ');
    return words;
}

// Each is refused like a file that cannot be opened, not read as empty or without bound.
TEST_F(ParserFile, UnreadableFilesThrowWithTheirNameAndWhy) {
    const std::streamsize limit = eoParser::parameterFileWordLimit;
    struct Case {
        std::string path;
        std::string why;
    };
    // /dev/zero supplies bytes without end and without a separator, so it runs into the word
    // limit. The last file has only short words, so it can fail on its total length alone.
    const Case cases[] = {
        {testing::TempDir(), "Is a directory"},
        {tempFile("long.param", "-v\n" + countWordOfSize(limit + 1)),
         "a word is longer than 65536 bytes"},
        {"/dev/zero", "a word is longer than 65536 bytes"},
        {tempFile("endless.param", wordsOfSize(eoParser::parameterFileByteLimit + 1)),
         "the file is longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        std::string fileWord = "@";
        fileWord += c.path;
        try {
            parse({fileWord.c_str()});
            // ADD_FAILURE lets the loop go on to the remaining paths, where FAIL would leave the
            // test at once.
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Could not read response file: " + c.path + ": " + c.why);
        }
    }
}

// With the limit + 1 word refused above, this fixes the boundary. The -v behind the long word
// shows that reading continues after it.
TEST_F(ParserFile, AWordOfExactlyTheLimitIsRead) {
    std::string fileWord = "@";
    fileWord += tempFile("limit.param", countWordOfSize(eoParser::parameterFileWordLimit) + "\n-v");
    const auto parser = parse({fileWord.c_str()});
    EXPECT_EQ(options.count.current(), 9u);
    EXPECT_TRUE(options.verbose.current());
}

// The filler leaves room for the 3 bytes of "-v\n", so the total is exactly the limit. As -v comes
// last, a reader that stopped early would miss it.
TEST_F(ParserFile, AFileOfExactlyTheByteLimitIsRead) {
    std::string fileWord = "@";
    fileWord += tempFile("full.param", wordsOfSize(eoParser::parameterFileByteLimit - 3) + "-v\n");
    const auto parser = parse({fileWord.c_str()});
    EXPECT_TRUE(options.verbose.current());
}

// Parsers built one after another on one reading get the same words, even when the file has
// gone (as a pipe's words go with their first reader), and each meets the same failure.
TEST(ParserFileReadOnce, EveryParserOnOneReadingGetsTheSameWords) {
    std::string fileWord = "@";
    fileWord += tempFile("once.param", "-x4 -v");
    std::string missingWord = "@";
    missingWord += testing::TempDir() + "never-there.param";
    const std::vector<const char*> argv = commandLine({fileWord.c_str(), "--rate=0.25"});
    const std::vector<const char*> missingArgv = commandLine({missingWord.c_str()});
    const eoParameterFile file(argv.size(), argv.data());
    // A file that cannot be opened does not throw here; the failure is kept and comes out when a
    // parser is built on this reading.
    const eoParameterFile missing(missingArgv.size(), missingArgv.data());
    // This must follow the reading and precede the parsers, so that their words can come only from
    // what was kept. The + 1 steps over the @.
    std::remove(fileWord.c_str() + 1);
    for (int parserNumber = 0; parserNumber < 2; ++parserNumber) {
        eoParser parser(argv.size(), argv.data(), file);
        Options options;
        options.registerWith(parser);
        EXPECT_EQ(options.count.current(), 4u);
        EXPECT_TRUE(options.verbose.current());
        EXPECT_EQ(options.rate.current(), 0.25);
        EXPECT_THROW(eoParser(missingArgv.size(), missingArgv.data(), missing), std::runtime_error);
    }
}

// Some editors start a file with a UTF-8 byte-order mark; anywhere else those bytes are text.
TEST_F(ParserFile, ByteOrderMarkIsSkippedAtTheStartOfTheFileOnly) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string file;
        std::string word;  // a command-line word besides the file's
        unsigned count;
        bool verbose;
    };
    // Bytes of the mark in front of -x5 hide its dash, so the word is no option and count stays 1.
    // Of two marks at the start, one is skipped and the other becomes text; an incomplete mark is
    // not skipped at all.
    const Case cases[] = {
        {mark + "-x5 -v\n", "", 5, true},       {mark, "", 1, false},
        {"-v\n" + mark + "-x5\n", "", 1, true}, {mark + mark + "-x5\n", "", 1, false},
        {"\xEF\xBB-x5\n", "", 1, false},        {"", mark + "-x5", 1, false},
    };
    for (const Case& c : cases) {
        std::string fileWord = "@";
        fileWord += tempFile("marked.param", c.file);
        const std::vector<const char*> argv = commandLine({fileWord.c_str(), c.word.c_str()});
        eoParser parser(argv.size(), argv.data());
        // New parameters for each case, because the fixture's would keep values set by an earlier
        // one.
        Options fresh;
        fresh.registerWith(parser);
        EXPECT_EQ(fresh.count.current(), c.count) << testing::PrintToString(c.file + c.word);
        EXPECT_EQ(fresh.verbose.current(), c.verbose) << testing::PrintToString(c.file + c.word);
    }
}

// The dash ends the reading of the file, so the -v behind it is lost while -x3 before it counts.
// It also asks for help, but the command line is still read and sets rate.
TEST_F(ParserFile, LoneDashInFileStillReadsTheCommandLine) {
    std::string fileWord = "@";
    fileWord += tempFile("dash.param", "-x3 - -v");
    testing::internal::CaptureStdout();
    const auto parser = parse({fileWord.c_str(), "--rate=0.75"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Missing parameter\n");

    EXPECT_EQ(options.count.current(), 3u);
    EXPECT_FALSE(options.verbose.current());
    EXPECT_EQ(options.rate.current(), 0.75);
    EXPECT_TRUE(parser->helpWanted());
}

}  // namespace
