// knapsack-lab run for real, its clock stopped as for the program's goldens: with none of its own
// options it prints the program's bytes; with any, the answer line after the final population.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/commandRuns.h"
#include "support/goldenCases.h"
#include "support/scratchDirectory.h"
#include "support/vectorPath.h"

namespace {

namespace fs = std::filesystem;

class Lab : public ScratchDirectory {
  protected:
    Lab() : ScratchDirectory("knapsack_lab_") {}

    void SetUp() override {
        ScratchDirectory::SetUp();
        SKIP_WHERE_THE_VECTOR_PATH_IS_MISSING();
    }

    CommandRun runOn(const std::string& instances, const std::vector<std::string>& args) const {
        writeFile(dir / "podaci.txt", instances);
        return runWithFixedClock(KNAPSACK_LAB_BINARY, args, dir);
    }

    static std::string golden(const std::string& name) {
        return readFile(fs::path(GOLDEN_DIR) / (name + ".txt"));
    }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) result.push_back(line);
    return result;
}

class LabGolden : public Lab, public testing::WithParamInterface<GoldenCase> {};

// The help lists the lab's options too: it is checked below, not against the program's file.
std::vector<GoldenCase> casesButHelp() {
    std::vector<GoldenCase> cases;
    for (const GoldenCase& c : goldenCases)
        if (std::string(c.name) != "help") cases.push_back(c);
    return cases;
}

TEST_P(LabGolden, WithoutItsOwnOptionsTheLabPrintsTheProgramsBytes) {
    const GoldenCase& c = GetParam();
    if (!c.paramFile.empty()) writeFile(dir / "run.param", c.paramFile);
    const CommandRun result = runOn(c.instances, c.args);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(golden(c.name), result.out);
}

INSTANTIATE_TEST_SUITE_P(Lab, LabGolden, testing::ValuesIn(casesButHelp()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every line of the program's help, in order, named for the lab; the lab's options among them.
TEST_F(Lab, HelpIsTheProgramsWithTheLabsOptions) {
    const CommandRun result = runOn(threeItems, {"-h"});
    EXPECT_EQ(1, result.status);
    const std::vector<std::string> lab = lines(result.out);
    std::size_t at = 0;
    for (std::string line : lines(golden("help"))) {
        for (const std::string name : {"knapsack: ", "Usage: knapsack "})
            if (line.rfind(name, 0) == 0) line.insert(line.find("knapsack") + 8, "-lab");
        while (at < lab.size() && lab[at] != line) ++at;
        ASSERT_LT(at, lab.size()) << "missing: " << line;
    }
    for (const char* option :
         {"-O, --ogranicenje:", "-W, --udio_upisa:", "-L, --elitizam:", "-S, --pocetak:"})
        EXPECT_NE(std::string::npos, result.out.find(option)) << option;
}

// Given at their defaults, the lab's options change nothing but add an answer line after each
// final population: the best selection that fits, its value and weight exact.
TEST_F(Lab, AnyOwnOptionAddsTheAnswerLineAfterEachFinalPopulation) {
    const std::vector<std::string> expected = lines(golden("two_instances"));
    // -L-x cannot be read as a number: it keeps the default, as the program's options do.
    for (const char* option : {"-Osmrt", "--elitizam=0", "-W0.05", "--pocetak=slucajni", "-L-x"}) {
        const CommandRun result = runOn(twoInstances, {option});
        EXPECT_EQ(1, result.status);
        std::vector<std::string> others;
        std::vector<std::string> answers;
        for (const std::string& line : lines(result.out))
            (line.rfind("Answer: ", 0) == 0 ? answers : others).push_back(line);
        EXPECT_EQ(expected, others) << option;
        ASSERT_EQ(2u, answers.size()) << option;
        EXPECT_EQ("Answer: 110 value 110 weight 9", answers[0]);
        EXPECT_EQ("Answer: 00011 value 16 weight 9", answers[1]);
        EXPECT_EQ(answers[1], lines(result.out).back());
    }
}

// Bad values of the lab's options end the run like the program's own: an exception line per
// instance, status 1.
TEST_F(Lab, BadOwnOptionsGetClearMessages) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-Okazna"},
         "Invalid option --ogranicenje=kazna: the constraint handling is one of smrt, kazna_log, "
         "kazna_lin, kazna_kvad, popravak, pohlepni_popravak, dekoder, pohlepni_dekoder"},
        {{"-W1.5"}, "Invalid option --udio_upisa=1.5: the share lies between 0 and 1"},
        {{"-W-0.1"}, "Invalid option --udio_upisa=-0.1: the share lies between 0 and 1"},
        {{"-L11"}, "Invalid option --elitizam=11: the elite cannot outnumber the population"},
        {{"-L-1"}, "Invalid option --elitizam=-1: the value cannot be negative"},
        {{"-Sjedan"}, "Invalid option --pocetak=jedan: the start is slucajni or izvedivi"},
        {{"-Opohlepni_dekoder", "-R13"},
         "Invalid option --rub=13: the frontier is at most 12 items wide"},
        {{"-R-2"}, "Invalid option --rub=-2: the value cannot be negative"},
        {{"-Opopravak", "-R4"},
         "Invalid option --rub=4: only pohlepni_popravak and pohlepni_dekoder re-pack it"},
        {{"-Sizvedivi", "-Odekoder"},
         "Invalid option --pocetak=izvedivi: a decoder's orderings all decode to packings that "
         "fit"},
    };
    for (const auto& c : cases) {
        const CommandRun result = runOn(twoInstances, c.args);
        EXPECT_EQ(1, result.status) << c.message;
        EXPECT_EQ("Exception: " + c.message + "\nException: " + c.message + "\n", result.out);
    }
}

// Each way of handling the constraint runs to its end with an answer that fits; a decoder's
// members are orderings, printed as such.
TEST_F(Lab, EveryHandlingEndsWithAnAnswerThatFits) {
    for (const char* handling : {"smrt", "kazna_log", "kazna_lin", "kazna_kvad", "popravak",
                                 "pohlepni_popravak", "dekoder", "pohlepni_dekoder"}) {
        const CommandRun result =
            runOn(threeItems, {std::string("-O") + handling, "-L2", "-P20", "-H1e9"});
        EXPECT_EQ(1, result.status) << handling;
        const std::vector<std::string> out = lines(result.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ("Answer: 110 value 110 weight 9", out.back()) << handling;
        const bool orders = std::string(handling).find("dekoder") != std::string::npos;
        EXPECT_EQ(orders,
                  out[1].find("  3 ") != std::string::npos &&
                      out[1].find_first_of(' ', out[1].find("  3 ") + 4) != std::string::npos)
            << handling << ": " << out[1];
    }
}

}  // namespace
