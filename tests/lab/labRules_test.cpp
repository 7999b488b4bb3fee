// knapsack-lab on one constraint with the options it shares with the MKP runs: the comparison
// rules picking the parents, the self-adaptive penalty, the evaluation budget and the feasible
// statistics, each run for real with its clock stopped and read back against the instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "eval/eoSelfAdaptivePenalty.h"
#include "support/commandRuns.h"
#include "support/goldenCases.h"
#include "support/scratchDirectory.h"
#include "support/vectorPath.h"

namespace {

// Eight items, capacity 40: most random selections are overweight, a few fit.
const std::vector<std::pair<int, int>> items = {{30, 10}, {32, 11}, {34, 12}, {36, 13},
                                                {38, 14}, {40, 15}, {42, 16}, {44, 17}};
constexpr int capacity = 40;
constexpr unsigned populationSize = 10;

std::string instanceText() {
    std::ostringstream os;
    os << items.size() << ' ' << capacity << '\n';
    for (const auto& [value, weight] : items) os << value << ' ' << weight << '\n';
    os << "0 0\n";
    return os.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) result.push_back(line);
    return result;
}

bool starts(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

// A printed member, `<fitness>  <n> <genes>`, with its value and excess weight from the instance.
struct Member {
    double fitness = 0;
    std::string genes;
    int value = 0;
    int excess = 0;
    bool fits() const { return excess == 0; }
};

Member memberOf(const std::string& line) {
    Member m;
    std::size_t n = 0;
    std::istringstream(line) >> m.fitness >> n >> m.genes;
    int weight = 0;
    for (std::size_t i = 0; i < m.genes.size(); ++i)
        if (m.genes[i] == '1') {
            m.value += items[i].first;
            weight += items[i].second;
        }
    m.excess = std::max(0, weight - capacity);
    return m;
}

// The population printed from line `at` on: its size, then a member per line.
std::vector<Member> populationAt(const std::vector<std::string>& out, std::size_t at) {
    std::vector<Member> pop;
    const auto size = static_cast<std::size_t>(std::stoul(out.at(at)));
    for (std::size_t k = 1; k <= size; ++k) pop.push_back(memberOf(out.at(at + k)));
    return pop;
}

std::size_t lastPopulation(const std::vector<std::string>& out) {
    std::size_t at = out.size();
    while (at-- > 0)
        if (out[at] == std::to_string(populationSize)) return at;
    return 0;
}

class LabRules : public ScratchDirectory {
  protected:
    LabRules() : ScratchDirectory("knapsack_lab_rules_") {}

    void SetUp() override {
        ScratchDirectory::SetUp();
        SKIP_WHERE_THE_VECTOR_PATH_IS_MISSING();
    }

    CommandRun run(std::vector<std::string> args) const {
        writeFile(dir / "podaci.txt", instanceText());
        args.push_back("-P" + std::to_string(populationSize));
        return runWithFixedClock(KNAPSACK_LAB_BINARY, args, dir);
    }
};

// The key a rule ranks a member by, larger better.
using Key = std::tuple<double, double>;
using Rank = Key (*)(const Member&, double epsilon);

// No variation and tournaments of a thousand among ten: one generation fills the population with
// copies of the members the rule ranks first in the first population (the penalised fitness,
// feasibility first, the level of the violation a fifth of the way up, the objective alone when
// the ranking always compares objectives).
TEST_F(LabRules, EachRulePicksTheParentItRanksFirst) {
    const struct {
        std::vector<std::string> args;
        Rank rank;
    } cases[] = {
        {{},
         [](const Member& m, double) {
             return Key{m.fitness, 0};
         }},
        {{"--comparison=deb"},
         [](const Member& m, double) {
             return m.fits() ? Key{1, m.value} : Key{0, -m.excess};
         }},
        {{"--comparison=epsilon"},
         [](const Member& m, double epsilon) {
             return Key{m.excess <= epsilon ? 0 : -m.excess, m.value};
         }},
        {{"--comparison=ranking", "--objective-chance=0"},
         [](const Member& m, double) {
             return m.fits() ? Key{1, m.value} : Key{0, -m.excess};
         }},
        {{"--comparison=ranking", "--objective-chance=1"},
         [](const Member& m, double) {
             return Key{m.value, 0};
         }},
    };
    std::vector<bool> winnersFit;
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-Okazna_lin", "-E1", "-C0", "-D0", "-T1000"});
        const CommandRun result = run(args);
        const std::string name = c.args.empty() ? "fitness" : c.args.back();
        ASSERT_EQ(1, result.status) << name << result.out;
        const std::vector<std::string> out = lines(result.out);
        const std::vector<Member> first = populationAt(out, 0);
        std::vector<int> violations;
        for (const Member& m : first) violations.push_back(m.excess);
        std::sort(violations.begin(), violations.end());
        const double epsilon = violations[populationSize / 5];
        Key best{-1e18, -1e18};
        for (const Member& m : first) best = std::max(best, c.rank(m, epsilon));

        const std::vector<Member> last = populationAt(out, lastPopulation(out));
        for (const Member& m : last) EXPECT_EQ(best, c.rank(m, epsilon)) << name << ": " << m.genes;
        winnersFit.push_back(last[0].fits());
    }
    // The clock's first population tells the rules apart: the penalised fitness and the objective
    // alone rank an overweight member first, feasibility first one that fits.
    EXPECT_EQ((std::vector<bool>{false, true, winnersFit[2], true, false}), winnersFit);
}

// The first population is scored by the self-adaptive penalty over the excess weights: each
// printed fitness is the one the population gives it.
TEST_F(LabRules, SelfAdaptivePenaltyScoresEachPopulationFromItself) {
    const CommandRun result = run({"-Okazna_samoprilagodljiva", "-E20"});
    ASSERT_EQ(1, result.status) << result.out;
    const std::vector<std::string> out = lines(result.out);
    const std::vector<Member> first = populationAt(out, 0);
    std::vector<double> objectives, violations;
    for (const Member& m : first) {
        objectives.push_back(m.value);
        violations.push_back(m.excess);
    }
    eoSelfAdaptivePenalty penalty(1);
    const std::vector<double> fitness = penalty(objectives, violations);
    bool penalised = false;
    for (std::size_t k = 0; k < first.size(); ++k) {
        EXPECT_NEAR(fitness[k], first[k].fitness, 1e-3) << first[k].genes;
        penalised = penalised || fitness[k] != objectives[k];
    }
    EXPECT_TRUE(penalised);
    EXPECT_EQ(0u, out.back().rfind("Answer: ", 0)) << out.back();
    if (out.back() != "Answer: none") {
        const Member answer = memberOf("0 8 " + out.back().substr(8, items.size()));
        EXPECT_TRUE(answer.fits());
        EXPECT_EQ("Answer: " + answer.genes + " value " + std::to_string(answer.value),
                  out.back().substr(0, out.back().rfind(" weight")));
    }
}

// `Feasible: <generation> <evaluations> <share> <best or ->` after the first population and after
// each generation's line; a budget ends the run at its last evaluation exactly, with the last
// whole generation as the final population.
TEST_F(LabRules, FeasibleLinesFollowEachGenerationAndTheBudgetIsSpentExactly) {
    const struct {
        std::vector<std::string> args;
        const char* stop;
        unsigned evaluations;  // 0: what the generation limit leaves
    } cases[] = {
        {{"--evaluations=37", "-E100"},
         "STOP in eoEvalBudget: Reached maximum number of evaluations [37/37]",
         37},
        {{"--evaluations=1000", "-E3"},
         "STOP in eoGenContinue: Reached maximum number of generations [3/3]",
         0},
        {{"-E3", "--comparison=deb"},
         "STOP in eoGenContinue: Reached maximum number of generations [3/3]",
         0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-Osmrt", "-F1000", "-H1e9", "--feasible-stats", "-I"});
        const CommandRun result = run(args);
        ASSERT_EQ(1, result.status) << result.out;
        const std::vector<std::string> out = lines(result.out);
        const auto shareOf = [](const std::vector<Member>& pop) {
            std::ostringstream os;
            int fit = 0, best = -1;
            for (const Member& m : pop)
                if (m.fits()) {
                    ++fit;
                    best = std::max(best, m.value);
                }
            os.setf(std::ios::fixed);
            os.precision(3);
            os << static_cast<double>(fit) / static_cast<double>(pop.size()) << ' ';
            if (best < 0)
                os << '-';
            else
                os << best;
            return os.str();
        };
        EXPECT_EQ("Feasible: 0 10 " + shareOf(populationAt(out, 0)), out.at(11));

        unsigned generation = 0;
        std::string count = "10";
        std::string lastFeasible;
        for (std::size_t k = 12; k < out.size(); ++k) {
            if (!starts(out[k], "Feasible: ")) continue;
            std::istringstream previous(out[k - 1]);
            unsigned number = 0;
            std::string best, average, deviation;
            previous >> number >> best >> average >> deviation >> count;
            EXPECT_EQ(++generation, number) << out[k - 1];
            EXPECT_EQ(
                0u, out[k].rfind("Feasible: " + std::to_string(generation) + ' ' + count + ' ', 0))
                << out[k];
            lastFeasible = out[k];
        }
        const std::size_t final = lastPopulation(out);
        EXPECT_EQ(c.stop, out.at(final - 1));
        EXPECT_EQ("Feasible: " + std::to_string(generation) + ' ' + count + ' ' +
                      shareOf(populationAt(out, final)),
                  lastFeasible);
        const std::string spent = c.evaluations ? std::to_string(c.evaluations) : count;
        const bool budgeted = c.args[0].rfind("--evaluations", 0) == 0;
        EXPECT_EQ(budgeted ? "Evaluations: " + spent : out.back().substr(0, 8),
                  out.back().substr(0, budgeted ? std::string::npos : 8));
        EXPECT_GE(c.evaluations ? c.evaluations : 1000, std::stoul(count));
    }
}

// An elite under Deb's rules keeps the best member that fits once one does: the best value that
// fits never drops from one generation to the next, though the logarithmic penalty prefers
// overweight members (its own elite, by fitness, loses every member that fits here).
TEST_F(LabRules, AnEliteUnderTheRulesKeepsTheBestThatFits) {
    const CommandRun result =
        run({"-Okazna_log", "--comparison=deb", "-L1", "-E30", "-F100", "--feasible-stats"});
    ASSERT_EQ(1, result.status) << result.out;
    long best = -1;
    unsigned generations = 0;
    for (const std::string& line : lines(result.out)) {
        if (!starts(line, "Feasible: ")) continue;
        std::istringstream fields(line.substr(10));
        unsigned generation = 0, evaluations = 0;
        double share = 0;
        std::string value;
        fields >> generation >> evaluations >> share >> value;
        if (value == "-") {
            EXPECT_EQ(-1, best) << line;
            continue;
        }
        EXPECT_GE(std::stol(value), best) << line;
        best = std::stol(value);
        ++generations;
    }
    EXPECT_GT(generations, 20u);
}

// What a single-constraint run cannot do with the shared options ends every instance's run as the
// lab's other option problems do.
TEST_F(LabRules, RefusesRulesWithoutViolationsAndBudgetsBelowTheFirstPopulation) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--comparison=deb", "-Opopravak"},
         "Invalid option --comparison: a repaired or decoded member has no violation to compare"},
        {{"--comparison=epsilon", "-Opohlepni_dekoder"},
         "Invalid option --comparison: a repaired or decoded member has no violation to compare"},
        {{"--comparison=ranking", "-Okazna_samoprilagodljiva"},
         "Invalid option --comparison: a repaired or decoded member has no violation to compare"},
        {{"--evaluations=9"},
         "Invalid option --evaluations=9: the budget covers at least the first population"},
        {{"--evaluations=-5"}, "Invalid option --evaluations=-5: the value cannot be negative"},
        {{"--comparison=max"},
         "Invalid option --comparison=max: the comparison is fitness, deb, epsilon or ranking"},
        {{"--objective-chance=2"},
         "Invalid option --objective-chance=2: the chance lies between 0 and 1"},
        {{"--seed=4"}, "Invalid option --seed=4: only the runs on an --mkp file take it"},
    };
    for (const auto& c : cases) {
        const CommandRun result = run(c.args);
        EXPECT_EQ(1, result.status) << c.message;
        EXPECT_EQ(0u, result.out.rfind("Exception: " + c.message, 0)) << result.out;
    }
}

}  // namespace
