/*
 * Drives the stopping criteria one generation at a time with small populations of known fitness
 * and checks both the answer and the exact text printed. A criterion returns true to go on and
 * false to stop. The generation and steady criteria count their own calls, so the number and order
 * of calls in a test decide the result. Output is read between CaptureStdout and
 * GetCapturedStdout, which have to alternate because GoogleTest permits one stdout capture at a
 * time. Later tests feed criteria from a best-fitness statistic and chain several in a
 * combination.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "continue/eoBestFitnessStat.h"
#include "continue/eoCombinedContinue.h"
#include "continue/eoFitContinue.h"
#include "continue/eoGenContinue.h"
#include "continue/eoSteadyFitContinue.h"
#include "support/individuals.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using Individual = eoBit<double>;
using Population = eoPop<Individual>;

// results holds one expected answer per call and so also fixes how many calls are made. stopLine
// is the whole output of those calls, so a message printed early or twice fails the case.
struct GenLimitCase {
    unsigned int maximum;
    std::vector<bool> results;
    std::string stopLine;
};

// A call is counted before the count is compared with the maximum. With maximum 3 the counts 1 and
// 2 go on and 3 stops. With maximum 0 the first call already stops, just as with maximum 1, but
// quotes [1/0].
TEST(eoGenContinue, StopsAtTheLimitAndQuotesCallsOverMaximum) {
    const std::vector<GenLimitCase> cases = {
        {0, {false}, "STOP in eoGenContinue: Reached maximum number of generations [1/0]\n"},
        {1, {false}, "STOP in eoGenContinue: Reached maximum number of generations [1/1]\n"},
        {3,
         {true, true, false},
         "STOP in eoGenContinue: Reached maximum number of generations [3/3]\n"},
    };
    const Population pop = populationWithFitnesses({1});
    for (const GenLimitCase& c : cases) {
        eoGenContinue<Individual> limit(c.maximum);
        std::vector<bool> results;
        CaptureStdout();
        for (std::size_t i = 0; i < c.results.size(); ++i) results.push_back(limit(pop));
        EXPECT_EQ(GetCapturedStdout(), c.stopLine) << "maximum " << c.maximum;
        EXPECT_EQ(results, c.results) << "maximum " << c.maximum;
    }
}

// Five calls stay below the limit of 10, so nothing is printed and no capture is needed. toText
// gives the bare count, while writeText ends it with a newline.
TEST(eoGenContinue, ShowsItsCountAsParameterAndText) {
    eoGenContinue<Individual> limit(10);
    EXPECT_EQ(limit.name(), "Generations");
    EXPECT_EQ(limit.helpText(), "Generations");
    EXPECT_EQ(limit.toText(), "0");
    const Population pop = populationWithFitnesses({1});
    for (int i = 0; i < 5; ++i) limit(pop);
    EXPECT_EQ(limit.toText(), "5");
    std::ostringstream os;
    limit.writeText(os);
    EXPECT_EQ(os.str(), "5\n");
}

TEST(eoGenContinue, ReadTextAndNewLimitSetTheCount) {
    const Population pop = populationWithFitnesses({1});
    eoGenContinue<Individual> limit(3);
    // Reading 2 makes the criterion resume as if two generations were done, so the next call
    // counts 3 and stops.
    std::istringstream is("2");
    limit.readText(is);
    CaptureStdout();
    EXPECT_FALSE(limit(pop));
    EXPECT_EQ(GetCapturedStdout(),
              "STOP in eoGenContinue: Reached maximum number of generations [3/3]\n");

    // A new limit also restarts the count: the next call counts 1, below 2, and the one after
    // stops at [2/2]. Had the old count been kept, the first of these calls would have stopped.
    limit.setGenerationLimit(2);
    EXPECT_EQ(limit.generationLimit(), 2u);
    EXPECT_TRUE(limit(pop));
    CaptureStdout();
    EXPECT_FALSE(limit(pop));
    EXPECT_EQ(GetCapturedStdout(),
              "STOP in eoGenContinue: Reached maximum number of generations [2/2]\n");
}

// The length of bestPerGeneration is itself the expected stopping generation, counted from 1.
struct SteadyCase {
    const char* what;
    unsigned int minimum;
    unsigned int stagnation;
    std::vector<double> bestPerGeneration;  // the last generation must stop
};

// Printed once, by call number minimum + 1, which starts the watch and whose best is the value
// later ones must exceed.
const char* const watchNotice = "eoSteadyFitContinue: Done the minimum number of generations\n";

// Minimum M and stagnation S: the last improvement (or the start of watching) at g stops at
// g + S + 1.
TEST(eoSteadyFitContinue, StopsSPlusOneGenerationsAfterTheLastImprovement) {
    // With minimum 2 and stagnation 3, watching starts at 3. Without a gain the stop comes at 3 +
    // 3 + 1 = 7, and a gain at 5 moves it to 9. In the last case the 6 at generation 2 is the
    // record; the 6 at generation 4 merely equals it, so the stop comes at 2 + 1 + 1 = 4.
    const std::vector<SteadyCase> cases = {
        {"watching from the first call, no stagnation tolerated", 0, 0, {5, 5}},
        {"stagnant from the start of watching at 3", 2, 3, {1, 1, 1, 1, 1, 1, 1}},
        {"improvement at 5", 2, 3, {1, 1, 1, 1, 2, 2, 2, 2, 2}},
        {"gains before watching do not count", 3, 1, {1, 2, 3, 4, 4, 4}},
        {"a smaller best is no improvement either", 0, 1, {5, 6, 4, 6}},
    };
    for (const SteadyCase& c : cases) {
        eoSteadyFitContinue<Individual> steady(c.minimum, c.stagnation);
        CaptureStdout();
        std::size_t generation = 0;
        bool goOn = true;
        // A stop that comes too early leaves generation short of the size, and one that comes too
        // late leaves goOn true, so the two expectations below pin the exact generation.
        while (goOn && generation < c.bestPerGeneration.size())
            goOn = steady(populationWithFitnesses({0, c.bestPerGeneration[generation++]}));
        EXPECT_FALSE(goOn) << c.what;
        EXPECT_EQ(generation, c.bestPerGeneration.size()) << c.what;
        EXPECT_EQ(GetCapturedStdout(),
                  std::string(watchNotice) + "STOP in eoSteadyFitContinue: Done " +
                      std::to_string(c.stagnation) + " generations without improvement\n")
            << c.what;
    }
}

// The first two calls bring the criterion to a stop. setLimits then forgets those calls as well as
// the old lengths: with minimum 1 the next call is silent and the second prints the notice again.
TEST(eoSteadyFitContinue, SetLimitsRestartsTheMinimumRun) {
    const Population pop = populationWithFitnesses({1});
    eoSteadyFitContinue<Individual> steady(0, 0);
    CaptureStdout();
    steady(pop);
    EXPECT_FALSE(steady(pop));
    steady.setLimits(1, 4);
    EXPECT_EQ(steady.minimumRunLength(), 1u);
    EXPECT_EQ(steady.stagnationLength(), 4u);
    // Ends the first capture and drops its text, so the next one holds nothing from before
    // setLimits.
    GetCapturedStdout();

    CaptureStdout();
    EXPECT_TRUE(steady(pop));
    EXPECT_EQ(GetCapturedStdout(), "");
    CaptureStdout();
    EXPECT_TRUE(steady(pop));
    EXPECT_EQ(GetCapturedStdout(), watchNotice);
}

struct TargetCase {
    double target;
    std::vector<double> fitnesses;
    bool goOn;
    std::string output;
};

// Reaching the target is enough: against 10, a best of 9.5 goes on and 10 stops. The message
// quotes the best fitness and not the target, in six significant digits, so 1234.5678 against 1000
// prints as 1234.57.
TEST(eoFitContinue, StopsOnceTheBestReachesTheTarget) {
    const std::vector<TargetCase> cases = {
        {10, {3, 9.5, 1}, true, ""},
        {10, {3, 10, 1}, false, "STOP in eoFitContinue: Best fitness has reached 10\n"},
        {1000, {1, 1234.5678}, false, "STOP in eoFitContinue: Best fitness has reached 1234.57\n"},
    };
    for (const TargetCase& c : cases) {
        eoFitContinue<Individual> reach(c.target);
        const Population pop = populationWithFitnesses(c.fitnesses);
        CaptureStdout();
        EXPECT_EQ(reach(pop), c.goOn) << c.output;
        EXPECT_EQ(GetCapturedStdout(), c.output);
    }
}

// Given the best-fitness statistic, the criteria decide and print as they do from the population,
// with the statistic brought up to date before each call as the checkpoint does.
TEST(BestFitnessCriteria, ReadingTheStatisticDecideAsReadingThePopulation) {
    // Calls continue after a stop, so later answers are compared too. With minimum 1 and
    // stagnation 2 the flat sequence stops at 2 + 2 + 1 = 5 and is asked a sixth time. The last
    // sequence reaches 12 at generation 3, which stops the target criterion while the steady one
    // still goes on.
    const std::vector<std::vector<double>> bestPerGeneration = {
        {1, 1, 1, 1, 1, 1}, {1, 2, 3, 3, 3, 3, 3}, {5, 6, 4, 6, 6, 6}, {2, 9, 12, 12, 12}};
    for (const std::vector<double>& bests : bestPerGeneration) {
        eoSteadyFitContinue<Individual> steady(1, 2);
        eoFitContinue<Individual> reach(12);
        eoBestFitnessStat<Individual> best("Best ");
        eoSteadyFitContinue<Individual> steadyFed(1, 2, best);
        eoFitContinue<Individual> reachFed(12, best);
        for (double generationBest : bests) {
            const Population pop = populationWithFitnesses({0, generationBest, -1});
            // Has to precede the fed criteria, which read the stored value and would otherwise
            // decide on the previous generation's best.
            best(pop);
            CaptureStdout();
            const bool steadyGoesOn = steady(pop);
            const bool reachGoesOn = reach(pop);
            const std::string output = GetCapturedStdout();
            CaptureStdout();
            EXPECT_EQ(steadyFed(pop), steadyGoesOn) << generationBest;
            EXPECT_EQ(reachFed(pop), reachGoesOn) << generationBest;
            EXPECT_EQ(GetCapturedStdout(), output) << generationBest;
        }
    }
}

// Given the statistic, the criteria read it and not the population, even where the two differ
// (as they would if the checkpoint's statistic and the population came apart).
TEST(BestFitnessCriteria, DecideOnTheStatisticNotThePopulation) {
    eoBestFitnessStat<Individual> best("Best ");
    eoFitContinue<Individual> reach(10, best);
    eoSteadyFitContinue<Individual> steady(1, 2, best);
    CaptureStdout();
    // Set by hand so that it disagrees with the population: 10 meets the target although the best
    // member has 5.
    best.current() = 10;
    EXPECT_FALSE(reach(populationWithFitnesses({5, 0})));
    // The statistic stays at 10 while the population's best rises: stagnation all the same.
    std::vector<bool> goOn;
    // Call 1 is the minimum run, call 2 starts watching at 10, and calls 3 to 5 are stagnant; the
    // third of these exceeds the allowed 2 and stops. Read from the population, the rising best
    // would have kept the run going.
    for (double populationBest : {1, 2, 3, 4, 5})
        goOn.push_back(steady(populationWithFitnesses({populationBest})));
    const std::string output = GetCapturedStdout();
    EXPECT_EQ(goOn, (std::vector<bool>{true, true, true, true, false}));
    // The steady criterion's messages follow in the same capture, so just the start is compared.
    EXPECT_TRUE(output.starts_with("STOP in eoFitContinue: Best fitness has reached 10\n"))
        << output;
}

// Records every call and answers from a script.
class ScriptedContinue : public eoContinue<Individual> {
  public:
    ScriptedContinue(std::vector<std::string>& log, std::string label, bool answer)
        : log(log), label(std::move(label)), answer(answer) {}
    bool operator()(const Population&) override {
        log.push_back(label);
        return answer;
    }

  private:
    // Shared between instances so that calls to different members land in one sequence. The vector
    // has to outlive them, which is why the test declares it first.
    std::vector<std::string>& log;
    std::string label;
    bool answer;
};

TEST(eoCombinedContinue, AsksMembersInOrderUntilOneStops) {
    std::vector<std::string> log;
    ScriptedContinue first(log, "first", true);
    ScriptedContinue second(log, "second", true);
    ScriptedContinue stopper(log, "stopper", false);
    ScriptedContinue last(log, "last", true);
    eoCombinedContinue<Individual> all(first);
    all.append(second);
    const Population pop = populationWithFitnesses({1});

    EXPECT_TRUE(all(pop));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

    // Members can still be appended after the combination has been asked. stopper answers false,
    // so last is not reached and leaves no entry.
    all.append(stopper);
    all.append(last);
    log.clear();
    EXPECT_FALSE(all(pop));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "stopper"}));
}

// The system's combination: once the limit stops, the criteria behind it neither count nor speak.
TEST(eoCombinedContinue, GenerationLimitFirstSilencesTheOthers) {
    eoGenContinue<Individual> limit(2);
    eoSteadyFitContinue<Individual> steady(0, 0);
    eoFitContinue<Individual> reach(100);
    // The combination calls these very objects and not copies, so the count inside steady can be
    // examined directly afterwards.
    eoCombinedContinue<Individual> all(limit);
    all.append(steady);
    all.append(reach);
    const Population pop = populationWithFitnesses({7});

    CaptureStdout();
    // In call 1 the limit counts 1 of 2, steady starts watching and prints its notice, and 7 is
    // below 100. In call 2 the limit stops first; had steady been asked, it would have printed its
    // own stop line.
    EXPECT_TRUE(all(pop));
    EXPECT_FALSE(all(pop));
    EXPECT_EQ(GetCapturedStdout(),
              std::string(watchNotice) +
                  "STOP in eoGenContinue: Reached maximum number of generations [2/2]\n");

    // The steady criterion saw one call only: its second call is its first stagnant one.
    CaptureStdout();
    EXPECT_FALSE(steady(pop));
    EXPECT_EQ(GetCapturedStdout(),
              "STOP in eoSteadyFitContinue: Done 0 generations without improvement\n");
}

}  // namespace
