#include "algo/eoEasyEA.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalBudget.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoPopLoopEval.h"
#include "random/eoRng.h"
#include "selection/eoDetTournamentSelect.h"
#include "selection/eoGenerationalReplacement.h"
#include "selection/eoSelectPerc.h"

namespace {

using Bits = eoBit<double>;
using Pop = eoPop<Bits>;

// Gene 0 is a marker that every generation flips, so the criterion can tell generations apart.
class FlippingTransform : public eoTransform<Bits> {
  public:
    // The stale fitness is dropped after the flip, since MarkerEval skips members that are still
    // valid. The loop calls this once per generation, so `calls` counts generations.
    void operator()(Pop& pop) override {
        ++calls;
        for (Bits& member : pop) {
            member[0] = !member[0];
            member.invalidate();
        }
    }
    int calls = 0;
};

// Leaves the offspring as selected, so copies of valid parents stay valid and need no evaluation.
class IdleTransform : public eoTransform<Bits> {
  public:
    void operator()(Pop&) override {}
};

// The fitness repeats the marker: 1 when gene 0 is set, otherwise 0. Valid members return before
// the failure check, so a configured failure needs an invalid member to show, and `calls` counts
// real evaluations rather than visits.
class MarkerEval : public eoEvalFunc<Bits> {
  public:
    void operator()(Bits& member) override {
        if (!member.isInvalid()) return;
        if (failure) throw std::logic_error(failure);
        ++calls;
        member.setFitness(member[0] ? 1.0 : 0.0);
    }
    const char* failure = nullptr;
    int calls = 0;
};

class CopySelect : public eoSelect<Bits> {
  public:
    void operator()(const Pop& source, Pop& destination) override {
        if (failure) throw std::logic_error(failure);
        // Assigning replaces whatever the destination held, so this selector works even when it is
        // not handed an empty population.
        destination.assign(source.begin(), source.end());
    }
    const char* failure = nullptr;
};

// Appends its picks, as a selector may: it counts on being handed an empty offspring population.
class AppendingSelect : public eoSelect<Bits> {
  public:
    void operator()(const Pop& source, Pop& destination) override {
        destination.insert(destination.end(), source.begin(), source.end());
    }
};

// Generational, then off by `sizeChange` members.
class ResizingReplacement : public eoReplacement<Bits> {
  public:
    void operator()(Pop& parents, Pop& offspring) override {
        parents.swapMembers(offspring);
        // The sum is done in signed arithmetic so that a negative change works: 4 members with -1
        // give 3. The swap comes first, so the offspring are already in `parents` when the size
        // goes wrong.
        parents.resize(static_cast<std::size_t>(static_cast<int>(parents.size()) + sizeChange));
    }
    int sizeChange = 0;
};

// Goes on for the given number of generations, noting the marker of member 0 at every call.
class StubCriterion : public eoContinue<Bits> {
  public:
    explicit StubCriterion(unsigned count) : generations(count) {}
    bool operator()(const Pop& pop) override {
        // Thrown before the marker is recorded, so a failing call leaves no trace in `markers`.
        if (failure) throw std::out_of_range(failure);
        markers.push_back(pop[0][0]);
        // The current call is already counted: with 3 generations, the first two calls return true
        // and the third false. A count of 0 or 1 stops at the first call.
        return markers.size() < generations;
    }
    unsigned generations;
    const char* failure = nullptr;
    std::vector<bool> markers;
};

// Builds members of three unset genes. The first `invalidCount` have no fitness; the rest get 0.0,
// the value MarkerEval would give an unset marker, so their stored fitness is consistent.
Pop markedPopulation(std::size_t size, std::size_t invalidCount) {
    Pop pop;
    for (std::size_t i = 0; i < size; ++i) {
        pop.emplace_back(3);
        if (i >= invalidCount) pop.back().setFitness(0.0);
    }
    return pop;
}

// Holds the loop's parts as fields, so that a test can set their failures, counts or size change
// before run() and read their records afterwards.
class EasyEATest : public ::testing::Test {
  protected:
    void run(Pop& pop) {
        eoEasyEA<Bits> algo(criterion, eval, select, transform, replace);
        algo(pop);
    }

    // One generation unless a test raises the count.
    StubCriterion criterion{1};
    MarkerEval eval;
    CopySelect select;
    FlippingTransform transform;
    ResizingReplacement replace;
};

TEST_F(EasyEATest, CriterionStoppingAtOnceStillRunsOneGeneration) {
    Pop pop = markedPopulation(4, 0);
    run(pop);
    EXPECT_EQ(transform.calls, 1);
    // All four members start valid, so these evaluations belong to the offspring alone.
    EXPECT_EQ(eval.calls, 4);
    EXPECT_EQ(criterion.markers, (std::vector<bool>{true}));
    ASSERT_EQ(pop.size(), 4u);
    for (const Bits& member : pop) EXPECT_EQ(member.fitness(), 1.0);
}

TEST_F(EasyEATest, CriterionSeesEveryReplacedGeneration) {
    criterion.generations = 3;
    Pop pop = markedPopulation(4, 2);
    run(pop);
    // The marker starts unset and is flipped once before each criterion call: set, unset, set.
    EXPECT_EQ(criterion.markers, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(transform.calls, 3);
    EXPECT_EQ(eval.calls, 2 + 3 * 4);  // only the invalid members cost at the start
}

// The evaluator is passed as a whole-population one here, and must give the same 14 evaluations
// and the same markers as the member evaluator in the test above.
TEST_F(EasyEATest, PopulationEvaluatorOfTheCallerEvaluatesTheStartAndEveryOffspring) {
    criterion.generations = 3;
    eoPopLoopEval<Bits> popEval(eval);
    eoEasyEA<Bits> algo(criterion, popEval, select, transform, replace);
    Pop pop = markedPopulation(4, 2);
    algo(pop);
    EXPECT_EQ(eval.calls, 2 + 3 * 4);
    EXPECT_EQ(criterion.markers, (std::vector<bool>{true, false, true}));
}

// One way for a generation to fail. A null failure text leaves that part working, and a size
// change of 0 keeps the population size.
struct GuardedCase {
    const char* name;
    int sizeChange;
    const char* selectFailure;
    const char* evalFailure;
    const char* message;
};

class EasyEAGuardTest : public EasyEATest, public ::testing::WithParamInterface<GuardedCase> {};

TEST_P(EasyEAGuardTest, GenerationFailureIsRethrownWithTheSuffixBeforeTheCriterion) {
    const GuardedCase& c = GetParam();
    replace.sizeChange = c.sizeChange;
    select.failure = c.selectFailure;
    Pop pop = markedPopulation(4, 0);
    eval.failure = c.evalFailure;  // after the population is valid: only offspring reach it
    try {
        run(pop);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // The handler catches by base class, so the dynamic type is compared exactly: the
        // std::logic_error thrown by the selector or evaluator must come out as a plain
        // std::runtime_error.
        EXPECT_EQ(typeid(e), typeid(std::runtime_error));
        EXPECT_STREQ(e.what(), c.message);
    }
    // The failure must end the run before the criterion is asked about that generation.
    EXPECT_TRUE(criterion.markers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EasyEAGuardTest,
    ::testing::Values(
        GuardedCase{"shrinking", -1, nullptr, nullptr, "Population shrinking! in eoEasyEA"},
        GuardedCase{"growing", 1, nullptr, nullptr, "Population growing! in eoEasyEA"},
        GuardedCase{"selector", 0, "selector broke", nullptr, "selector broke in eoEasyEA"},
        GuardedCase{"evaluator", 0, nullptr, "evaluator broke", "evaluator broke in eoEasyEA"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EasyEATest, ShrunkPopulationKeepsTheReplacedMembers) {
    replace.sizeChange = -1;
    Pop pop = markedPopulation(4, 0);
    EXPECT_THROW(run(pop), std::runtime_error);
    ASSERT_EQ(pop.size(), 3u);
    // A set marker shows that the three members left are flipped offspring, not the original
    // parents.
    EXPECT_TRUE(pop[0][0]);
}

// One invalid member is enough to reach the evaluator before the first generation. The exception
// keeps its type and gets no suffix, unlike a failure inside a generation.
TEST_F(EasyEATest, InitialEvaluationFailurePassesUnchanged) {
    eval.failure = "evaluator broke";
    Pop pop = markedPopulation(4, 1);
    try {
        run(pop);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "evaluator broke");
    }
    EXPECT_EQ(transform.calls, 0);
}

TEST_F(EasyEATest, CriterionFailurePassesUnchangedAfterOneGeneration) {
    criterion.failure = "criterion broke";
    Pop pop = markedPopulation(4, 0);
    try {
        run(pop);
        // std::out_of_range is no std::runtime_error, so a criterion failure wrapped like a
        // generation's failure would miss this handler.
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "criterion broke");
    }
    EXPECT_EQ(transform.calls, 1);
}

// A budget of 10 evaluations over generations of 4: two whole generations, the third cut at its
// second member and left out; the run ends with the second's population, 10 counted.
TEST_F(EasyEATest, SpentBudgetEndsTheRunWithTheLastWholeGeneration) {
    criterion.generations = 100;
    eoEvalFuncCounter<Bits> counter(eval, "Eval. ");
    eoEvalBudget<Bits> budget(counter, 10);
    eoEasyEA<Bits> algo(criterion, budget, select, transform, replace);
    Pop pop = markedPopulation(4, 0);
    testing::internal::CaptureStdout();
    algo(pop);
    EXPECT_EQ("STOP in eoEvalBudget: Reached maximum number of evaluations [10/10]\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(10u, counter.current());
    EXPECT_EQ(criterion.markers, (std::vector<bool>{true, false}));
    ASSERT_EQ(pop.size(), 4u);
    for (const Bits& member : pop) EXPECT_FALSE(member.isInvalid() || member[0]);
}

// With the run's own selection, a generation draws population size x tournament size words.
TEST(EasyEAAssemblyTest, TournamentGenerationsDrawTheirIndicesAndCostNoReevaluation) {
    constexpr std::uint32_t seed = 77u;
    constexpr unsigned tournamentSize = 3;
    constexpr unsigned generations = 4;
    MarkerEval marker;
    eoEvalFuncCounter<Bits> counter(marker, "Eval. ");
    eoDetTournamentSelect<Bits> tournament(tournamentSize);
    eoSelectPerc<Bits> select(tournament, 1.0f);
    IdleTransform transform;
    eoGenerationalReplacement<Bits> replace;
    StubCriterion criterion(generations);
    eoEasyEA<Bits> algo(criterion, counter, select, transform, replace);

    Pop pop = markedPopulation(5, 2);
    rng.setSeed(seed);
    algo(pop);

    eoRng twin(seed);
    // Skips 4 generations x 5 members x 3 contestants = 60 words. The next words agree only if the
    // run consumed the same stretch of the stream, so an extra or a missing draw shows up.
    for (unsigned i = 0; i < generations * 5 * tournamentSize; ++i) twin.nextWord();
    EXPECT_EQ(rng.nextWord(), twin.nextWord());
    // The two members that began invalid. Later offspring are unchanged copies that keep their
    // fitness.
    EXPECT_EQ(counter.current(), 2u);
    EXPECT_EQ(pop.size(), 5u);
}

// Flips one drawn gene of every other member, so that variation draws and changes some members.
class DrawingTransform : public eoTransform<Bits> {
  public:
    void operator()(Pop& pop) override {
        for (std::size_t i = 0; i < pop.size(); i += 2) {
            // A member without genes has no index to draw, so it is passed over and uses no random
            // word.
            if (pop[i].empty()) continue;
            const std::uint32_t gene = rng.indexBelow(static_cast<std::uint32_t>(pop[i].size()));
            pop[i][gene] = !pop[i][gene];
            pop[i].invalidate();
        }
    }
};

// Fitness is the number of set genes, so tournaments have real differences to decide on. Valid
// members are skipped, which makes the evaluation count depend on which members variation touched.
class OnesEval : public eoEvalFunc<Bits> {
  public:
    void operator()(Bits& member) override {
        if (!member.isInvalid()) return;
        double ones = 0;
        for (bool gene : member) ones += gene;
        member.setFitness(ones);
    }
};

// The same replacement under another type: the loop then breeds into a second population. The
// criterion reads gene 0, so every member has one.
class PlainGenerationalReplacement : public eoGenerationalReplacement<Bits> {};

// Everything two equivalent runs must share: the members with their fitness, the evaluation count,
// and the generator's next word, which reveals a different number of draws even when the members
// agree.
struct Outcome {
    std::vector<std::string> members;
    unsigned long evaluations;
    std::uint32_t nextWord;
    bool operator==(const Outcome&) const = default;
};

// A tournament run of `size` random members through `transform`; `fails` when the run must end
// with a generation's exception.
Outcome tournamentRun(std::size_t size, unsigned length, eoReplacement<Bits>& replace,
                      eoTransform<Bits>& transform, bool fails = false) {
    OnesEval ones;
    eoEvalFuncCounter<Bits> counter(ones, "Eval. ");
    eoDetTournamentSelect<Bits> tournament(3);
    eoSelectPerc<Bits> select(tournament, 1.0f);
    StubCriterion criterion(6);
    eoEasyEA<Bits> algo(criterion, counter, select, transform, replace);
    // The seed follows from the shape alone, for example 7 members of 100 genes give 7100, so both
    // runs of a pair draw the same initial population and the same stream after it.
    rng.setSeed(static_cast<std::uint32_t>(size * 1000 + length));
    Pop pop;
    for (std::size_t i = 0; i < size; ++i) {
        pop.emplace_back(length);
        for (unsigned g = 0; g < length; ++g) pop.back()[g] = rng.chance(0.5);
    }
    if (fails)
        EXPECT_THROW(algo(pop), std::runtime_error);
    else
        algo(pop);
    // Braced initializers are evaluated from left to right. The word is drawn after the run has
    // ended, so it marks where the run left the generator.
    Outcome outcome{{}, counter.current(), rng.nextWord()};
    for (const Bits& member : pop) {
        // An invalid member has no fitness to print, so the text says so instead. This also makes
        // a difference in validity alone count as a difference.
        std::string text =
            (member.isInvalid() ? std::string("invalid") : std::to_string(member.fitness())) + " ";
        for (bool gene : member) text += gene ? '1' : '0';
        outcome.members.push_back(text);
    }
    return outcome;
}

// Generational replacement after a whole-population selection selects in place; the run must
// be the one of a second population, member for member, draw for draw, evaluation for evaluation.
TEST(EasyEAInPlaceTest, SelectingInPlaceRunsAsBreedingIntoASecondPopulation) {
    // Includes a population of one, where each tournament can pick only that member, and members
    // of a single gene.
    const std::vector<std::pair<std::size_t, unsigned>> shapes = {{1, 5},    {2, 64},   {7, 100},
                                                                  {40, 100}, {33, 130}, {10, 1}};
    for (const auto& [size, length] : shapes) {
        eoGenerationalReplacement<Bits> inPlace;
        PlainGenerationalReplacement secondPopulation;
        DrawingTransform transform;
        EXPECT_EQ(tournamentRun(size, length, inPlace, transform),
                  tournamentRun(size, length, secondPopulation, transform))
            << size << " members of " << length << " genes";
    }
}

// Varies like DrawingTransform, then fails in the third generation after changing members, one of
// them to another length.
class FailingTransform : public DrawingTransform {
  public:
    void operator()(Pop& pop) override {
        DrawingTransform::operator()(pop);
        // The first two generations pass; the third call varies the members and then throws.
        if (++calls < 3) return;
        // The changed length means that restoring the parents must bring back their size as well
        // as their gene values.
        pop.front().resize(pop.front().size() + 1);
        throw std::runtime_error("variation failed");
    }

  private:
    int calls = 0;
};

// A generation that fails after the selection wrote over the parents leaves them as the loop
// over a second population does: the last generation's members, untouched.
TEST(EasyEAInPlaceTest, AFailedGenerationLeavesTheParentsAsBreedingApartDoes) {
    for (const auto& [size, length] :
         std::vector<std::pair<std::size_t, unsigned>>{{1, 5}, {9, 64}, {33, 130}}) {
        eoGenerationalReplacement<Bits> inPlace;
        PlainGenerationalReplacement secondPopulation;
        // One transform per run, because the call count lives in the object: a reused one would
        // already stand at 3 and fail in the first generation of the second run.
        FailingTransform failsOnce, failsAgain;
        EXPECT_EQ(tournamentRun(size, length, inPlace, failsOnce, true),
                  tournamentRun(size, length, secondPopulation, failsAgain, true))
            << size << " members of " << length << " genes";
    }
}

TEST(EasyEALoop, EveryGenerationBreedsIntoAnEmptyOffspringPopulation) {
    StubCriterion criterion{3};
    MarkerEval eval;
    AppendingSelect select;
    FlippingTransform transform;
    eoGenerationalReplacement<Bits> replace;
    eoEasyEA<Bits> algo(criterion, eval, select, transform, replace);
    Pop pop = markedPopulation(4, 0);
    // Four members left over from an earlier generation would make the appended offspring 4 + 4 =
    // 8, and the loop's size check would throw.
    EXPECT_NO_THROW(algo(pop));
    EXPECT_EQ(pop.size(), 4u);
    EXPECT_EQ(criterion.markers, (std::vector<bool>{true, false, true}));
}

}  // namespace
