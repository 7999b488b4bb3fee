/*
 * Checks the table that writeReadings prints for a parsed command line: one tab-separated row per
 * option with its letter, long name, verdict, resulting value and the text given. Each table comes
 * from a fresh parser built in readingsOf and is compared as exact text, so a changed default,
 * name or column order fails here.
 */
#include "optionReading/optionReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/runOptions.h"
#include "lab/labOptions.h"

namespace {

struct Case {
    const char* word;
    const char* line;  // the line of the option the word gives
};

// The leading "knapsack" fills the program-name slot of argv, so the words under test start at
// index 1.
std::string readingsOf(const std::vector<const char*>& words, bool lab) {
    std::vector<const char*> argv{"knapsack"};
    argv.insert(argv.end(), words.begin(), words.end());
    RecordingParser parser(static_cast<unsigned>(argv.size()), argv.data());
    RunParameters run;
    run.registerWith(parser);
    LabParameters labParameters;
    if (lab) labParameters.registerWith(parser);
    std::ostringstream os;
    writeReadings(os, parser);
    return os.str();
}

// Texts the program would read as another value: a number cut short, no number, one too large
// for its kind; and the ones it reads as meant.
TEST(OptionReading, SaysWhetherEachGivenTextWasReadWhole) {
    // The fourth column is the resulting value: 1E+1 for a whole number stops at the E and gives
    // 1, while 1e-1 for a probability is read whole as 0.1.
    const Case cases[] = {
        {"-P40", "P\tvelicina_populacije\twhole\t40\t40\n"},
        {"-P1E+1", "P\tvelicina_populacije\tpartly\t1\t1E+1\n"},
        {"-E8x", "E\tmax_generacija\tpartly\t8\t8x\n"},
        {"-Pabc", "P\tvelicina_populacije\tunread\t10\tabc\n"},
        {"-T99999999999", "T\tturnirska_selekcija\tunread\t3\t99999999999\n"},
        {"--vjerojatnost_1_krizanja=1e-1", "V\tvjerojatnost_1_krizanja\twhole\t0.1\t1e-1\n"},
        {"-M0.5,", "M\tvjerojatnost_bit_mutacije\tpartly\t0.5\t0.5,\n"},
    };
    for (const Case& c : cases) {
        // A search, not an equality, because the table also holds rows for options not given.
        const std::string readings = readingsOf({c.word}, false);
        EXPECT_NE(readings.find(c.line), std::string::npos) << c.word << "\n" << readings;
    }
}

TEST(OptionReading, ListsTheLettersTableWithTheLetterWinningOverTheLongName) {
    const std::string readings = readingsOf({"--velicina_populacije=40", "-P30"}, false);
    // If no newline exists, npos + 1 wraps to 0 and the empty prefix fails the comparison.
    EXPECT_EQ(readings.substr(0, readings.find('\n') + 1),
              "P\tvelicina_populacije\twhole\t30\t30\n");
    // Rows end in a newline, so this counts rows; giving one option twice adds none.
    EXPECT_EQ(std::count(readings.begin(), readings.end(), '\n'), 15);
    EXPECT_NE(readings.find("G\tmirnoca\tdefault\t10\t\n"), std::string::npos);
}

TEST(OptionReading, TheLabTableFollowsTheProgramsOwn) {
    const std::string readings = readingsOf({"-Opopravak", "--rub=2x"}, true);
    // The program's 15, then the lab's six.
    EXPECT_EQ(std::count(readings.begin(), readings.end(), '\n'), 21);
    EXPECT_NE(readings.find("I\tbrojanje\tdefault\t0\t\n"), std::string::npos);
    EXPECT_NE(readings.find("O\togranicenje\twhole\tpopravak\tpopravak\n"), std::string::npos);
    EXPECT_NE(readings.find("R\trub\tpartly\t2\t2x\n"), std::string::npos);
}

}  // namespace
