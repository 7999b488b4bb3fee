// knapsack-lab run for real, its clock stopped as for the program's goldens: with none of its own
// options it prints the program's bytes; with any, the answer line after the final population.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/commandRuns.h"
#include "support/goldenCases.h"
#include "support/memoryLimit.h"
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

    // `launcher` (such as `timeout 60 `) starts the program.
    CommandRun runOn(const std::string& instances, const std::vector<std::string>& args,
                     const std::string& launcher = "") const {
        writeFile(dir / "podaci.txt", instances);
        return runWithFixedClock(KNAPSACK_LAB_BINARY, args, dir, "> out.txt", launcher);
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

// The two count columns of -I cut off a generation line (and the header), or the line unchanged.
std::string withoutCountColumns(const std::string& line) {
    std::size_t tabs = 0;
    for (char c : line) tabs += c == '\t';
    if (tabs != 5) return line;
    std::size_t at = line.size() - 1;
    for (int cut = 0; cut < 2; ++cut) at = line.rfind('\t', at - 1);
    return line.substr(0, at + 1);
}

// With -I every line is the program's own with the two columns after it: the run itself is the
// same, so the counts are those of the program's run in that second.
TEST_P(LabGolden, CountColumnsLeaveTheProgramsRunAsItIs) {
    const GoldenCase& c = GetParam();
    if (!c.paramFile.empty()) writeFile(dir / "run.param", c.paramFile);
    std::vector<std::string> args = c.args;
    args.push_back("-I");
    const CommandRun result = runOn(c.instances, args);
    std::vector<std::string> shown;
    for (const std::string& line : lines(result.out))
        if (line.rfind("Answer: ", 0) != 0) shown.push_back(withoutCountColumns(line));
    EXPECT_EQ(lines(golden(c.name)), shown);
}

// The count after each generation where every offspring changes, or none does, is known
// beforehand; the best value that fitted only grows and ends at the answer's.
TEST_F(Lab, CountColumnsShowTheEvaluationsAndTheBestThatFitted) {
    const struct {
        std::vector<std::string> args;
        unsigned perGeneration;  // evaluations of each generation after the 10 of the start
    } cases[] = {
        {{"-C0", "-D0"}, 0},
        {{"-C0", "-D1", "-A0", "-B1"}, 10},         // one gene flipped in every member
        {{"-C1", "-D0", "-V0", "-U0", "-K1"}, 10},  // N-point crossover: every pair changed
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-I", "-E6", "-F100", "-H1e9"});
        const CommandRun result = runOn(threeItems, args);
        unsigned generation = 0;
        long feasible = -1;
        for (const std::string& line : lines(result.out)) {
            std::istringstream fields(line);
            unsigned number = 0;
            std::string best, average, deviation, value;
            unsigned long evaluations = 0;
            if (!(fields >> number >> best >> average >> deviation >> evaluations >> value) ||
                number != generation + 1)
                continue;
            generation = number;
            EXPECT_EQ(10 + c.perGeneration * generation, evaluations) << line;
            ASSERT_NE("none", value) << line;
            EXPECT_GE(std::stol(value), feasible) << line;
            feasible = std::stol(value);
        }
        EXPECT_EQ(6u, generation);
        EXPECT_EQ("Answer: 110 value 110 weight 9", lines(result.out).back());
        EXPECT_EQ(110, feasible);
    }
}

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
    // A share of 0 writes nothing back, as no handling but a repair does.
    for (const char* option : {"-Osmrt", "--elitizam=0", "-W0", "--pocetak=slucajni", "-R0"}) {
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
         "kazna_lin, kazna_kvad, kazna_samoprilagodljiva, popravak, pohlepni_popravak, dekoder, "
         "pohlepni_dekoder"},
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
        {{"-W0.05"},
         "Invalid option --udio_upisa=0.05: only popravak and pohlepni_popravak write repaired "
         "genes back"},
        {{"-Odekoder", "-W1"},
         "Invalid option --udio_upisa=1: only popravak and pohlepni_popravak write repaired genes "
         "back"},
        // What the program would read as another value, or as the default, is refused: the whole
        // text must be one number of the option's type.
        {{"-Opopravak", "-W0.5x"}, "Invalid option --udio_upisa=0.5x: the value is not a number"},
        {{"-Opopravak", "-Wnan"},
         "Invalid option --udio_upisa=nan: the value is not a finite number"},
        {{"-L-x"}, "Invalid option --elitizam=-x: the value is not a whole number"},
        {{"-Opohlepni_popravak", "-R4294967296"},
         "Invalid option --rub=4294967296: the value is larger than 4294967295"},
        {{"-P1e9"}, "Invalid option --velicina_populacije=1e9: the value is not a whole number"},
        {{"-P1.5"}, "Invalid option --velicina_populacije=1.5: the value is not a whole number"},
        {{"-P4294967296"},
         "Invalid option --velicina_populacije=4294967296: the value is larger than 4294967295"},
        {{"--mirnoca="}, "Invalid option --mirnoca=: the value is not a whole number"},
        {{"-C0.5.5"},
         "Invalid option --vjerojatnost_pojave_krizanja=0.5.5: the value is not a "
         "number"},
        {{"-Vinf"},
         "Invalid option --vjerojatnost_1_krizanja=inf: the value is not a finite "
         "number"},
        {{"-T4294967295"},
         "Invalid option --turnirska_selekcija=4294967295: a tournament has at most 1000000 "
         "contestants"},
    };
    for (const auto& c : cases) {
        const CommandRun result = runOn(twoInstances, c.args);
        EXPECT_EQ(1, result.status) << c.message;
        EXPECT_EQ("Exception: " + c.message + "\nException: " + c.message + "\n", result.out);
    }
}

// The limits' accepted edges run to an answer like any value within them: the whole share and
// none, an elite as large as the population, the widest frontier, the largest tournament.
TEST_F(Lab, OptionsAtTheEdgesOfTheirLimitsRunToAnAnswer) {
    const std::vector<std::string> cases[] = {
        {"-Opopravak", "-W1"},
        {"-Opohlepni_popravak", "-W0"},
        {"-L10"},
        {"-P3", "-L3"},
        {"-Opohlepni_popravak", "-R12"},
        {"-Opohlepni_dekoder", "-R12"},
        {"-T1000000", "-P2", "-E1", "-Osmrt"},
    };
    for (const auto& args : cases) {
        const CommandRun result = runOn(threeItems, args);
        EXPECT_EQ(1, result.status) << args[0];
        EXPECT_EQ(std::string::npos, result.out.find("Exception")) << args[0];
        const std::vector<std::string> out = lines(result.out);
        ASSERT_FALSE(out.empty()) << args[0];
        EXPECT_EQ(0u, out.back().rfind("Answer: ", 0)) << args[0] << ": " << out.back();
    }
}

// Each way of handling the constraint runs to its end with an answer that fits; a decoder's
// members are orderings, printed as such.
TEST_F(Lab, EveryHandlingEndsWithAnAnswerThatFits) {
    for (const char* handling :
         {"smrt", "kazna_log", "kazna_lin", "kazna_kvad", "kazna_samoprilagodljiva", "popravak",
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

// The reader's failures end the file as in the program; the lab's own copies of a large instance
// that the memory cannot hold end that instance's run like any other problem of a run.
TEST_F(Lab, UnreadableOrUnholdableInstancesGetClearMessages) {
    fs::create_symlink("/proc/self/mem", dir / "podaci.txt");
    const CommandRun unreadable = runWithFixedClock(KNAPSACK_LAB_BINARY, {}, dir);
    EXPECT_EQ(2, unreadable.status);
    EXPECT_EQ("podaci.txt: instance 1, header: the file cannot be read: Input/output error\n",
              unreadable.out);
    fs::remove(dir / "podaci.txt");

    if (!addressSpaceBoundable) GTEST_SKIP() << "the sanitizers' address space cannot be bounded";
    const std::string instances = instancesOutgrowingMemory();
    const CommandRun reading = runOn(instances, {"-E1", "-P2"}, withAddressSpace(32));
    EXPECT_EQ(2, reading.status);
    std::vector<std::string> out = lines(reading.out);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(isOutOfMemoryWhileReading(out.back())) << out.back();

    const CommandRun copying = runOn(instances, {"-E1", "-P2"}, withAddressSpace(100));
    EXPECT_EQ(1, copying.status);
    out = lines(copying.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ("Exception: not enough memory for the instance's 3000000 items", out.back());
    EXPECT_EQ(1, std::count(out.begin(), out.end(),
                            "STOP in eoGenContinue: Reached maximum number of generations [1/1]"));
}

}  // namespace
