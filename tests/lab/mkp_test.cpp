// The multidimensional knapsack in the lab: the OR-Library reader, the pseudo-utility repair, the
// penalties over m constraints, the LP bound, and knapsack-lab on MKP files, its answer lines
// checked against the file by a reader of this test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "lab/mkpBound.h"
#include "lab/mkpCore.h"
#include "lab/mkpFile.h"
#include "lab/mkpHandling.h"
#include "lab/mkpLocalSearch.h"
#include "random/eoRng.h"
#include "support/goldenCases.h"
#include "support/scratchDirectory.h"

namespace {

// Two problems: 3 items under 2 constraints, then 4 items under 1.
const char* const twoProblems =
    "2\n"
    " 3 2 0\n 10 7 4\n 4 3 2\n 1 5 1\n 6 5\n"
    " 4 1 17\n 5 4 3 2\n 4 3 2 1\n 5\n";

std::vector<MkpProblem> readAll(const std::string& text, std::string* problem = nullptr) {
    std::istringstream in(text);
    MkpFile file(in, "mkp.txt");
    std::vector<MkpProblem> read;
    for (;;) switch (file.readNext()) {
            case MkpFile::Status::problem:
                read.push_back(file.current());
                break;
            case MkpFile::Status::end:
                return read;
            case MkpFile::Status::malformed:
                if (problem) *problem = file.problemText();
                return read;
        }
}

TEST(MkpFile, ReadsEveryProblemInTheLayoutPublished) {
    const std::vector<MkpProblem> read = readAll(twoProblems);
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ((std::vector<std::int64_t>{10, 7, 4}), read[0].values);
    EXPECT_EQ((std::vector<std::vector<std::int64_t>>{{4, 3, 2}, {1, 5, 1}}), read[0].weights);
    EXPECT_EQ((std::vector<std::int64_t>{6, 5}), read[0].capacities);
    EXPECT_EQ(17, read[1].statedOptimum);
    EXPECT_EQ((std::vector<std::int64_t>{5}), read[1].capacities);
}

TEST(MkpFile, RefusesMalformedFilesSayingWhereAndWhy) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "mkp.txt: header: the file ends before the count of problems"},
        {"1\n 3 2 0\n 10 7 4\n 4 3 2\n 1 5 1\n 6\n", "problem 1: the file ends before a capacity"},
        {"1\n 3 2 0\n 10 x 4", "problem 1: a value is not a non-negative decimal integer"},
        {"1\n 3 2 0\n 10 -7 4", "a value is not a non-negative decimal integer"},
        {"1\n 1 1 0\n 2147483648", "a value is 2^31 or more"},
        {"1\n 1 1 0\n 000000000000000000000000000000000000001", "a value is 2^31 or more"},
        {"1\n 0 1 0\n", "the item count lies between 1 and 100000"},
        {"1\n 5 0 0\n", "the constraint count lies between 1 and 1000"},
        {"1\n 100000 1000 0\n", "more than 10000000 weights"},
        {"200000\n", "more than 100000 problems announced"},
        {"1\n 1 1 0\n 3\n 2\n 2\n 9\n", "problem 1: more follows the 1 problems announced"},
    };
    for (const Case& c : cases) {
        std::string problem;
        readAll(c.text, &problem);
        EXPECT_NE(std::string::npos, problem.find(c.says)) << c.text << "\ngave: " << problem;
    }
}

// A problem of n items under m constraints, weights in [1, 1000], each capacity `tightness` of
// its row's sum, as the published families are made.
MkpProblem randomProblem(std::size_t n, std::size_t m, double tightness) {
    MkpProblem problem;
    problem.weights.assign(m, std::vector<std::int64_t>(n));
    for (std::size_t i = 0; i < m; ++i) {
        std::int64_t sum = 0;
        for (auto& w : problem.weights[i]) sum += w = 1 + rng.indexBelow(1000);
        problem.capacities.push_back(static_cast<std::int64_t>(tightness * sum));
    }
    for (std::size_t j = 0; j < n; ++j) problem.values.push_back(1 + rng.indexBelow(1000));
    return problem;
}

bool fits(const MkpProblem& p, const Selection& s, std::size_t extra = SIZE_MAX) {
    for (std::size_t i = 0; i < p.constraintCount(); ++i) {
        std::int64_t load = 0;
        for (std::size_t j = 0; j < s.size(); ++j)
            if (s[j] || j == extra) load += p.weights[i][j];
        if (load > p.capacities[i]) return false;
    }
    return true;
}

// From every start, full, empty and random, the repair ends with a selection that fits and to
// which no unpacked item can be added, whatever the prices (none, LP duals, lopsided).
TEST(PseudoUtilityRepair, LeavesAFullFeasibleSelectionOnEveryProblem) {
    rng.setSeed(32);
    for (std::size_t m : {1u, 5u, 30u})
        for (double tightness : {0.0, 0.25, 0.75, 1.0}) {
            const MkpProblem problem = randomProblem(60, m, tightness);
            const auto lp = solveLpRelaxation(problem);
            for (const std::vector<double>& duals :
                 {std::vector<double>{}, lp ? lp->duals : std::vector<double>{},
                  std::vector<double>(m, 0.0)}) {
                const MkpInstance instance(problem, duals);
                for (int start = 0; start < 3; ++start) {
                    Selection s(60, start == 0);
                    if (start == 2) {
                        for (std::size_t j = 0; j < 60; ++j) s[j] = rng.chance(0.5);
                    }
                    MkpTotals totals = instance.totals(s);
                    pseudoUtilityRepair(instance, s, totals);
                    ASSERT_TRUE(fits(problem, s)) << "m " << m << " tightness " << tightness;
                    EXPECT_EQ(instance.totals(s).loads, totals.loads);
                    EXPECT_EQ(instance.totals(s).value, totals.value);
                    for (std::size_t j = 0; j < 60; ++j) {
                        if (!s[j]) {
                            EXPECT_FALSE(fits(problem, s, j)) << "item " << j << " fits";
                        }
                    }
                }
            }
        }
}

// Items 0, 1, 2 of values 10 7 4, weights (4 3 2) and (1 5 1), capacities 6 and 5. With prices
// 1 and 1 the surrogate weights are 5 8 3, utilities 2, 0.875, 1.33: the full selection drops
// item 1 (least) and then fits at loads 6 and 2, which item 1 cannot rejoin. With prices 0 and 1
// the utilities are 10, 1.4, 4: item 1 goes first again. With prices 1 and 0 they are 2.5, 2.33, 2:
// item 2 goes first, leaving loads 7 and 6, then item 1: loads 4 and 1, and item 2 comes back.
TEST(PseudoUtilityRepair, DropsByAscendingUtilityThenAddsByDescending) {
    const MkpProblem problem = readAll(twoProblems)[0];
    struct Case {
        std::vector<double> duals;
        std::vector<bool> kept;
    } cases[] = {{{1.0, 1.0}, {true, false, true}},
                 {{0.0, 1.0}, {true, false, true}},
                 {{1.0, 0.0}, {true, false, true}}};
    for (const Case& c : cases) {
        const MkpInstance instance(problem, c.duals);
        Selection s(3, true);
        MkpTotals totals = instance.totals(s);
        EXPECT_TRUE(pseudoUtilityRepair(instance, s, totals));
        EXPECT_EQ(c.kept, static_cast<const std::vector<bool>&>(s));
        EXPECT_EQ(14, totals.value);
    }
}

// The full selection of the first problem loads 9 and 7 against 6 and 5: excesses 3 and 2.
// Summed, the violation is 5 and the coefficient the steepest value per unit of weight, item 0's
// 10 / 1 = 10; normalised, 3/6 + 2/5 = 0.9, and the coefficient 10 / (1/5) = 50; unless the user
// sets one.
TEST(MkpPenalty, SubtractsTheCoefficientTimesTheShapedViolation) {
    const MkpProblem problem = readAll(twoProblems)[0];
    const MkpInstance instance(problem, {});
    struct Case {
        MkpViolation violation;
        eoPenaltyShape shape;
        double coefficient;
        bool inside;
        double fitness;
    } cases[] = {
        {MkpViolation::summed, eoPenaltyShape::linear, 0, false, 21 - 10 * 5.0},
        {MkpViolation::summed, eoPenaltyShape::quadratic, 0, false, 21 - 10 * 25.0},
        {MkpViolation::normalised, eoPenaltyShape::linear, 0, false, 21 - 50 * 0.9},
        {MkpViolation::normalised, eoPenaltyShape::logarithmic, 0, false, 21 - 50 * std::log2(1.9)},
        {MkpViolation::summed, eoPenaltyShape::linear, 2, false, 21 - 2 * 5.0},  // the user's
        // The classic forms: the coefficient inside the shape.
        {MkpViolation::summed, eoPenaltyShape::quadratic, 2, true, 21 - 10.0 * 10.0},
        {MkpViolation::normalised, eoPenaltyShape::logarithmic, 0, true, 21 - std::log2(1 + 45.0)},
        {MkpViolation::summed, eoPenaltyShape::linear, 0, true, 21 - 10 * 5.0},
    };
    for (const Case& c : cases) {
        MkpAnswer answer(instance);
        MkpScoring scoring;
        scoring.handling = MkpHandling::penalty;
        scoring.violation = c.violation;
        scoring.shape = c.shape;
        scoring.coefficient = c.coefficient;
        scoring.coefficientInside = c.inside;
        MkpScore score(instance, answer, scoring);
        Selection full(3, true);
        full.invalidate();
        score(full);
        EXPECT_DOUBLE_EQ(c.fitness, full.fitness());
        EXPECT_FALSE(answer.found());
        Selection fitting(3, true);
        fitting[1] = false;
        fitting.invalidate();
        score(fitting);
        EXPECT_EQ(14.0, fitting.fitness());
        EXPECT_EQ("Answer: 101 value 14 loads 6 2", answer.line());
    }
}

// Values 60 100 120, weights 10 20 30 in a capacity of 50 (and a slack row priced 0): at the
// price 4 the utilities are 1.5, 1.25 and 1, and the greedy packs items 0 and 1 but not item 2,
// the split item. The core is centred on it, moved inwards at the ends.
TEST(MkpCore, HoldsTheItemsNearestTheSplitItemAndPacksThoseAhead) {
    MkpProblem problem;
    problem.values = {60, 100, 120};
    problem.weights = {{10, 20, 30}, {1, 1, 1}};
    problem.capacities = {50, 3};
    const MkpInstance instance(problem, {4.0, 0.0});
    struct Case {
        std::size_t width;
        std::vector<std::uint32_t> items;
        std::vector<bool> ahead;
    } cases[] = {{1, {2}, {true, true, false}},
                 {2, {1, 2}, {true, false, false}},
                 {3, {0, 1, 2}, {false, false, false}},
                 {9, {0, 1, 2}, {false, false, false}}};
    rng.setSeed(3);
    for (const Case& c : cases) {
        const MkpCore core = mkpCoreOf(instance, c.width);
        EXPECT_EQ(c.items, core.items) << c.width;
        EXPECT_EQ(c.ahead, core.ahead) << c.width;
        Selection member;
        drawCoreMember(core, member);
        Selection flipped = member;
        flipCoreGenes(core, flipped, 101);
        for (std::uint32_t j = 0; j < 3; ++j) {
            const bool inCore = std::count(c.items.begin(), c.items.end(), j) > 0;
            if (inCore) continue;
            EXPECT_EQ(c.ahead[j], member[j]) << c.width << " item " << j;
            EXPECT_EQ(member[j], flipped[j]) << "flipped outside the core";
        }
        // 101 flips, an odd count: some core gene must have changed.
        EXPECT_NE(static_cast<const std::vector<bool>&>(member),
                  static_cast<const std::vector<bool>&>(flipped));
    }
}

// Values 5 6 9, weights 4 5 6, capacity 10, utilities 1.25, 1.2, 1.5 (order 2 0 1). From {0, 1}
// (value 11, load 9): item 2 does not fit (1 visit); item 1, the lowest packed, swaps for item 2
// (2 visits; load 10); item 1 does not fit back (1); item 0 cannot swap for item 1 (2, load 11):
// {0, 2}, value 14, 6 visits. With room for 2 visits the swap is never tested.
TEST(SwapDescent, SwapsForAHigherValueThatFitsAndCountsItsVisits) {
    MkpProblem problem;
    problem.values = {5, 6, 9};
    problem.weights = {{4, 5, 6}};
    problem.capacities = {10};
    const MkpInstance instance(problem, {1.0});
    const std::vector<std::uint32_t> items = {2, 0, 1};
    struct Case {
        std::uint64_t most;
        std::vector<bool> ends;
        std::int64_t value;
        std::uint64_t visits;
    } cases[] = {{100, {true, false, true}, 14, 6}, {2, {true, true, false}, 11, 1}};
    for (const Case& c : cases) {
        Selection s(3, true);
        s[2] = false;
        MkpTotals totals = instance.totals(s);
        EXPECT_EQ(c.visits, swapDescent(instance, items, s, totals, c.most));
        EXPECT_EQ(c.ends, static_cast<const std::vector<bool>&>(s));
        EXPECT_EQ(c.value, totals.value);
        EXPECT_EQ(instance.totals(s).loads, totals.loads);
    }
}

// Values 60 100 120, weights 10 20 30 in a capacity of 50 and a slack second row: the bound is
// the fractional knapsack's 60 + 100 + 2/3 * 120 = 240, the first row priced at the split item's
// 120 / 30 = 4 and the slack one at 0.
TEST(LpRelaxation, GivesTheBoundAndTheDualPrices) {
    if (!lpSolverBuiltIn()) GTEST_SKIP() << "built without GLPK";
    MkpProblem problem;
    problem.values = {60, 100, 120};
    problem.weights = {{10, 20, 30}, {1, 1, 1}};
    problem.capacities = {50, 3};
    const auto lp = solveLpRelaxation(problem);
    ASSERT_TRUE(lp);
    EXPECT_NEAR(240.0, lp->bound, 1e-9);
    ASSERT_EQ(2u, lp->duals.size());
    EXPECT_NEAR(4.0, lp->duals[0], 1e-9);
    EXPECT_NEAR(0.0, lp->duals[1], 1e-9);
}

class LabOnMkp : public ScratchDirectory {
  protected:
    LabOnMkp() : ScratchDirectory("knapsack_lab_mkp_") {}

    CommandRun run(const std::string& file, std::vector<std::string> args) const {
        writeFile(dir / "mkp.txt", file);
        args.insert(args.begin(), "--mkp=mkp.txt");
        return runWithFixedClock(KNAPSACK_LAB_BINARY, args, dir);
    }
};

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// Recomputes the value and every load of the selection the line states, from the problem.
void expectAnswerAgrees(const MkpProblem& p, const std::string& line) {
    std::istringstream is(line);
    std::string word, bits;
    std::int64_t value = 0;
    is >> word >> bits >> word >> value >> word;
    ASSERT_EQ(p.itemCount(), bits.size()) << line;
    std::int64_t packed = 0;
    for (std::size_t j = 0; j < bits.size(); ++j) packed += bits[j] == '1' ? p.values[j] : 0;
    EXPECT_EQ(packed, value) << line;
    for (std::size_t i = 0; i < p.constraintCount(); ++i) {
        std::int64_t load = 0, stated = -1;
        for (std::size_t j = 0; j < bits.size(); ++j) load += bits[j] == '1' ? p.weights[i][j] : 0;
        is >> stated;
        EXPECT_EQ(load, stated) << line;
        EXPECT_LE(load, p.capacities[i]) << line;
    }
    EXPECT_TRUE((is >> word).fail()) << "more than the loads: " << line;
}

std::string fileOf(const std::vector<MkpProblem>& problems) {
    std::ostringstream os;
    os << problems.size() << '\n';
    for (const MkpProblem& p : problems) {
        os << p.itemCount() << ' ' << p.constraintCount() << " 0\n";
        for (auto v : p.values) os << v << ' ';
        for (const auto& row : p.weights)
            for (auto w : row) os << w << ' ';
        for (auto c : p.capacities) os << c << ' ';
        os << '\n';
    }
    return os.str();
}

// Every handling the lab has over m constraints, and the comparison rules and the adaptive
// penalty on top of the penalties; each problem's answer line true to the file, the budget spent
// exactly (130 is no multiple of the population of 20).
TEST_F(LabOnMkp, EveryHandlingsAnswerLinesAgreeWithTheFile) {
    rng.setSeed(5);
    const std::vector<MkpProblem> problems = {randomProblem(40, 5, 0.25),
                                              randomProblem(30, 10, 0.5)};
    const std::vector<std::vector<std::string>> settings = {
        {"--ogranicenje=smrt"},
        {"--ogranicenje=kazna_lin"},
        {"--ogranicenje=kazna_kvad", "--violation=normalised"},
        {"--ogranicenje=popravak"},
        {"--ogranicenje=pohlepni_popravak", "--udio_upisa=1"},
        {"--ogranicenje=pohlepni_dekoder"},
        {"--ogranicenje=kazna_lin", "--adaptive"},
        {"--ogranicenje=kazna_lin", "--coefficient=0.5"},
        {"--ogranicenje=kazna_kvad", "--penalty-form=inside"},
        {"--ogranicenje=smrt", "--comparison=deb"},
        {"--ogranicenje=kazna_log", "--comparison=epsilon"},
        {"--ogranicenje=kazna_lin", "--comparison=ranking"},
        {"--ogranicenje=kazna_samoprilagodljiva", "--pocetak=izvedivi"},
        {"--ogranicenje=kazna_lin", "--core=12"},
        {"--ogranicenje=pohlepni_popravak", "--udio_upisa=0.5", "--core=20", "--swap-search"},
    };
    for (std::vector<std::string> args : settings) {
        std::string name;
        for (const std::string& arg : args) name += arg + ' ';
        SCOPED_TRACE(name);
        args.insert(args.end(), {"--evaluations=130", "--velicina_populacije=20", "--seed=3"});
        const CommandRun result = run(fileOf(problems), args);
        EXPECT_EQ(1, result.status) << name << result.out;
        EXPECT_EQ("", result.err);
        const auto answers = linesStarting(result.out, "Answer: ");
        ASSERT_EQ(2u, answers.size()) << name << result.out;
        for (std::size_t k = 0; k < 2; ++k)
            if (answers[k] != "Answer: none") expectAnswerAgrees(problems[k], answers[k]);
        EXPECT_EQ(2u, linesStarting(result.out, "Evaluations: 130").size()) << result.out;
        EXPECT_EQ(2u, linesStarting(result.out, "LP bound: ").size());
    }
}

TEST_F(LabOnMkp, OneProblemAskedForRunsAsAmongTheOthersAndStatisticsOnlyWhenAsked) {
    rng.setSeed(6);
    const std::string file = fileOf({randomProblem(40, 5, 0.5), randomProblem(40, 5, 0.5)});
    const std::vector<std::string> args = {"--ogranicenje=kazna_lin", "--evaluations=200",
                                           "--velicina_populacije=50", "--seed=9"};
    const CommandRun both = run(file, args);
    std::vector<std::string> second = args;
    second.push_back("--problem=2");
    const CommandRun alone = run(file, second);
    EXPECT_EQ(linesStarting(both.out, "Answer: ")[1], linesStarting(alone.out, "Answer: ").at(0));
    EXPECT_TRUE(linesStarting(both.out, "Feasible: ").empty());

    second.push_back("--feasible-stats");
    const auto stats = linesStarting(run(file, second).out, "Feasible: ");
    // The first population, then one line per 50 children.
    ASSERT_EQ(4u, stats.size());
    EXPECT_EQ(0u, stats[0].rfind("Feasible: 0 50 ", 0)) << stats[0];
    EXPECT_EQ(0u, stats[3].rfind("Feasible: 3 200 ", 0)) << stats[3];
}

TEST_F(LabOnMkp, RefusesWhatItCannotRun) {
    struct Case {
        std::string file;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {"1\n 2 1 0\n 3 4\n 5", {}, 2, "mkp.txt: problem 1: the file ends before a weight"},
        {twoProblems, {"--problem=3"}, 2, "mkp.txt: problem 3 asked for, the file has 2"},
        {twoProblems, {"--ogranicenje=dekoder"}, 1, "the orderings' decoder packs one constraint"},
        {twoProblems, {"--rub=2", "--ogranicenje=pohlepni_popravak"}, 1, "Invalid option --rub"},
        {twoProblems, {"--evaluations=5"}, 1, "the budget covers at least the first population"},
        {twoProblems, {"--evaluations=-5"}, 1, "the value cannot be negative"},
        {twoProblems, {"--violation=max"}, 1, "the violation is summed or normalised"},
        {twoProblems,
         {"--comparison=max"},
         1,
         "the comparison is fitness, deb, epsilon or ranking"},
        {twoProblems,
         {"--comparison=deb", "--ogranicenje=pohlepni_popravak"},
         1,
         "a repaired or decoded member has no violation to compare"},
        {twoProblems, {"--adaptive"}, 1, "Invalid option --adaptive: only a penalty adapts"},
        {twoProblems,
         {"--ogranicenje=kazna_samoprilagodljiva", "--coefficient=2"},
         1,
         "the self-adaptive penalty draws its fitness from the population"},
        {twoProblems, {"--objective-chance=2"}, 1, "the chance lies between 0 and 1"},
        {twoProblems, {"--penalty-form=square"}, 1, "the penalty's form is outside or inside"},
        {twoProblems,
         {"--coefficient=3"},
         1,
         "Invalid option --coefficient: only a penalty has one"},
        {twoProblems,
         {"--coefficient=-1", "--ogranicenje=kazna_lin"},
         1,
         "the coefficient is a finite number of at least 0"},
        {twoProblems, {"--core=-3"}, 1, "the value cannot be negative"},
        {twoProblems,
         {"--swap-search", "--ogranicenje=kazna_lin"},
         1,
         "it follows the pseudo-utility repair"},
    };
    for (const Case& c : cases) {
        const CommandRun result = run(c.file, c.args);
        EXPECT_EQ(c.status, result.status) << c.says;
        EXPECT_NE(std::string::npos, result.out.find(c.says)) << result.out;
    }
    const CommandRun missing = runWithFixedClock(KNAPSACK_LAB_BINARY, {"--mkp=absent.txt"}, dir);
    EXPECT_EQ(2, missing.status);
    EXPECT_NE(std::string::npos, missing.out.find("Cannot open absent.txt")) << missing.out;
}

// Without --mkp the MKP's own options mean nothing: the program's format has one constraint
// (the budget, the statistics and the comparison rules it shares).
TEST_F(LabOnMkp, TheProgramsFormatRefusesTheMkpOptions) {
    writeFile(dir / "podaci.txt", "3 10\n5 4\n4 3\n3 2\n");
    for (const char* option : {"--problem=1", "--violation=normalised", "--adaptive=1"}) {
        const CommandRun result = runWithFixedClock(KNAPSACK_LAB_BINARY, {option}, dir);
        EXPECT_NE(std::string::npos, result.out.find(std::string("Invalid option ") + option +
                                                     ": only the runs on an --mkp file"))
            << result.out;
    }
}

}  // namespace
