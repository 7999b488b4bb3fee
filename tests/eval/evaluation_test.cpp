/*
 * Tests evaluators that compute a fitness only where it is invalid, and the counter that wraps one
 * and counts the evaluations. The loop over a population may hand the counter a whole batch, so
 * much of the code compares that path with plain member-by-member calls: same count, same order of
 * calls and same validity flags, even when an evaluation throws or changes the population midway.
 * Test populations give each member its own size, which then serves as its identity and, for some
 * evaluators, its fitness.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoEvalFuncPtr.h"
#include "eval/eoPopLoopEval.h"
#include "eval/forEachMember.h"

namespace {

using Bits = eoBit<double>;

// Global because countOnes is passed as a plain function and has no object to keep state in; the
// fixture sets it back to zero.
int onesCalls = 0;

double countOnes(const Bits& individual) {
    ++onesCalls;
    double ones = 0;
    for (bool gene : individual) ones += gene;
    return ones;
}

class FailingEval : public eoEvalFunc<Bits> {
  public:
    void operator()(Bits&) override { throw std::domain_error("broken evaluator"); }
};

// Members 0 and 2 are invalid, 1 and 3 carry a fitness their genes do not give.
eoPop<Bits> mixedPopulation() {
    eoPop<Bits> pop;
    for (unsigned i = 0; i < 4; ++i) {
        // All genes are ones, so an evaluated member scores its size, 1 to 4, and can never reach
        // the -1 that marks an untouched one.
        Bits member(i + 1, true);
        if (i % 2 == 1) member.setFitness(-1.0);
        pop.push_back(member);
    }
    return pop;
}

class EvaluationTest : public ::testing::Test {
  protected:
    // The fixture object is new for each test, but the global count survives from one test to the
    // next.
    void SetUp() override { onesCalls = 0; }

    // Declared before the counter, which is built from it: members are initialised in order of
    // declaration.
    eoEvalFuncPtr<Bits> plain{countOnes};
    eoEvalFuncCounter<Bits> counter{plain, "Eval. "};
};

TEST_F(EvaluationTest, PlainEvaluatorComputesOnlyInvalidFitness) {
    Bits invalid(3, true);
    plain(invalid);
    EXPECT_EQ(invalid.fitness(), 3.0);
    EXPECT_EQ(onesCalls, 1);

    Bits valid(3, true);
    valid.setFitness(-1.0);
    plain(valid);
    EXPECT_EQ(valid.fitness(), -1.0);
    EXPECT_EQ(onesCalls, 1);
}

TEST_F(EvaluationTest, CounterIsAParameterStartingAtZero) {
    EXPECT_EQ(counter.name(), "Eval. ");
    EXPECT_EQ(counter.helpText(), "No description");
    EXPECT_EQ(counter.letter(), 0);
    EXPECT_FALSE(counter.mandatory());
    EXPECT_EQ(counter.toText(), "0");
    EXPECT_EQ(counter.current(), 0u);
}

TEST_F(EvaluationTest, CounterCountsOnlyInvalidMembers) {
    eoPop<Bits> pop = mixedPopulation();
    forEachMember<Bits>(counter, pop);
    EXPECT_EQ(counter.current(), 2u);
    EXPECT_EQ(onesCalls, 2);
    EXPECT_EQ(pop[0].fitness(), 1.0);
    EXPECT_EQ(pop[1].fitness(), -1.0);
    EXPECT_EQ(pop[2].fitness(), 3.0);
    EXPECT_EQ(pop[3].fitness(), -1.0);

    // The first pass left every member valid, so a second one adds nothing and the count stays at
    // 2.
    forEachMember<Bits>(counter, pop);
    EXPECT_EQ(counter.toText(), "2");
}

TEST_F(EvaluationTest, CounterCountsBeforeAFailingEvaluation) {
    FailingEval failing;
    eoEvalFuncCounter<Bits> failingCounter(failing, "failures");
    Bits individual(2);
    EXPECT_THROW(failingCounter(individual), std::domain_error);
    // The count is raised before the wrapped evaluator runs, so an evaluation that throws is still
    // counted.
    EXPECT_EQ(failingCounter.current(), 1u);
    EXPECT_TRUE(individual.isInvalid());
}

TEST_F(EvaluationTest, LoopEvaluatesOnlyTheOffspring) {
    eoPopLoopEval<Bits> loop(counter);
    eoPop<Bits> parents = mixedPopulation();
    eoPop<Bits> offspring = mixedPopulation();
    loop(parents, offspring);
    EXPECT_EQ(counter.current(), 2u);
    for (const Bits& member : offspring) EXPECT_FALSE(member.isInvalid());
    // The parents had invalid members too; they must stay so, since only the second population is
    // evaluated.
    EXPECT_TRUE(parents[0].isInvalid());
    EXPECT_TRUE(parents[2].isInvalid());

    eoPop<Bits> empty;
    loop(parents, empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(counter.current(), 2u);
}

// Fails on the member of the given size; the others get their size as fitness.
class FailingAtSize : public eoEvalFunc<Bits> {
  public:
    explicit FailingAtSize(std::optional<std::size_t> size) : failingSize(size) {}
    void operator()(Bits& member) override {
        // An empty optional never equals a size, so std::nullopt makes an evaluator that does not
        // fail.
        if (member.size() == failingSize) throw std::domain_error("broken evaluator");
        member.setFitness(static_cast<double>(member.size()));
    }

  private:
    std::optional<std::size_t> failingSize;
};

// What a run leaves behind, compared as a whole: the count, whether an exception came out, and the
// flags, which show how far the run got.
struct Counted {
    unsigned long count;
    bool failed;
    std::vector<bool> invalid;
    bool operator==(const Counted&) const = default;
};

template <class Evaluate>
Counted countWith(std::optional<std::size_t> failingSize, Evaluate evaluate) {
    FailingAtSize failing(failingSize);
    eoEvalFuncCounter<Bits> counter(failing, "Eval. ");
    eoPop<Bits> pop = mixedPopulation();
    bool failed = false;
    try {
        evaluate(counter, pop);
    } catch (const std::domain_error&) {
        failed = true;
    }
    // Read after the exception is caught. For failing size 3, member 0 is scored and member 2
    // throws, giving a count of 2 and only member 2 still invalid.
    std::vector<bool> invalid;
    for (const Bits& member : pop) invalid.push_back(member.isInvalid());
    return {counter.current(), failed, invalid};
}

// The loop over a counter adds its count once; it must be the count of one call per member, a
// failing member included, whichever member fails.
TEST(CounterBatchTest, LoopCountsAsMemberByMemberCalls) {
    // Sizes 2 and 4 belong to valid members, which are not evaluated, so those runs must finish
    // without failing.
    const std::vector<std::optional<std::size_t>> failingSizes = {std::nullopt, 1, 2, 3, 4};
    for (const std::optional<std::size_t>& failingSize : failingSizes) {
        const Counted oneByOne = countWith(failingSize, [](auto& counter, eoPop<Bits>& pop) {
            forEachMember<Bits>(counter, pop);
        });
        const Counted batch = countWith(failingSize, [](auto& counter, eoPop<Bits>& pop) {
            eoPop<Bits> parents;
            eoPopLoopEval<Bits> loop(counter);
            loop(parents, pop);
        });
        // Zero can stand for no failure in the message, as no member has size 0.
        EXPECT_EQ(batch, oneByOne) << "failing size " << failingSize.value_or(0);
    }
}

// Records its calls by the member's size (each member has its own), and on its call number
// `changeAt` invalidates the member `ahead` places after the current one and appends an invalid
// one: the batch must read every flag after the calls before it, as the member-by-member calls do.
class ChangingEval : public eoEvalFunc<Bits> {
  public:
    ChangingEval(eoPop<Bits>& population, std::size_t changeAt, std::size_t ahead)
        : pop(population), changeCall(changeAt), offset(ahead) {}

    void operator()(Bits& member) override {
        member.setFitness(0.0);
        // The size is copied and the fitness set before push_back, which may move the members to
        // new storage and leave the reference dangling.
        const std::size_t size = member.size();
        calls.push_back(size);
        // At least one call is recorded by now, so a changeCall of 0 never matches and the
        // population stays as it was.
        if (calls.size() != changeCall) return;
        // A member of size n was built at index n - 1, so this index lies offset places further
        // on; one past the end is skipped. The appended member gets the next size and keeps the
        // sizes distinct.
        if (size - 1 + offset < pop.size()) pop[size - 1 + offset].invalidate();
        pop.push_back(Bits(static_cast<unsigned>(pop.size() + 1)));
    }

    std::vector<std::size_t> calls;

  private:
    // A reference to the very population being evaluated, so that changes happen under the running
    // loop.
    eoPop<Bits>& pop;
    std::size_t changeCall;
    std::size_t offset;
};

TEST(CounterBatchTest, BatchReadsEveryFlagAfterTheCallsBeforeIt) {
    struct Case {
        std::size_t members;
        std::size_t invalidEvery;  // 0: none invalid at first
        std::size_t changeAt;      // 0: no change
        std::size_t ahead;
    };
    // In {16, 3, 2, 1} members 0, 3, 6 and so on start invalid. The second call is on member 3 and
    // invalidates member 4, which was valid and must now be evaluated as well. An ahead of 0
    // invalidates the member just scored.
    const Case cases[] = {
        {0, 1, 0, 0},  {1, 1, 0, 0},  {7, 1, 0, 0},   {8, 3, 0, 0},  {9, 1, 0, 0},
        {17, 3, 0, 0}, {40, 5, 0, 0}, {40, 0, 0, 0},  {16, 1, 3, 1}, {16, 3, 2, 1},
        {20, 4, 1, 2}, {20, 4, 2, 9}, {30, 7, 1, 20}, {9, 9, 1, 0},  {8, 0, 0, 0},
    };
    const auto run = [](const Case& c, bool batch) {
        eoPop<Bits> pop;
        for (std::size_t i = 0; i < c.members; ++i) {
            pop.push_back(Bits(static_cast<unsigned>(i + 1)));
            // Zero is tested first, which also keeps it from being used as a divisor.
            if (c.invalidEvery == 0 || i % c.invalidEvery != 0) pop.back().setFitness(1.0);
        }
        ChangingEval changing(pop, c.changeAt, c.ahead);
        eoEvalFuncCounter<Bits> counter(changing, "Eval. ");
        if (batch) {
            eoPop<Bits> parents;
            eoPopLoopEval<Bits> loop(counter);
            loop(parents, pop);
        } else {
            forEachMember<Bits>(counter, pop);
        }
        std::vector<bool> invalid;
        for (const Bits& member : pop) invalid.push_back(member.isInvalid());
        // The recorded sizes give the order of calls, so two runs with equal counts but different
        // members or order still differ. The flags include the appended member's.
        return std::make_tuple(changing.calls, counter.current(), invalid);
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c, false), run(c, true))
            << c.members << " members, every " << c.invalidEvery << ", change at " << c.changeAt;
}

// A class made from the counter may count otherwise, so it is called member by member.
TEST(CounterBatchTest, OnlyTheCounterItselfCountsBatches) {
    class Doubling : public eoEvalFuncCounter<Bits> {
      public:
        using eoEvalFuncCounter<Bits>::eoEvalFuncCounter;
        void operator()(Bits& member) override {
            // Must come before the base call, which makes the member valid and would hide that it
            // needed evaluating.
            if (member.isInvalid()) addEvaluations(1);
            eoEvalFuncCounter<Bits>::operator()(member);
        }
    };
    FailingAtSize plain(std::nullopt);
    Doubling doubling(plain, "Eval. ");
    // The lookup refuses a derived type, so the loop has to go through the overridden call
    // operator.
    EXPECT_EQ(eoEvalFuncCounter<Bits>::exactly(doubling), nullptr);
    eoPop<Bits> parents;
    eoPop<Bits> pop = mixedPopulation();
    eoPopLoopEval<Bits> loop(doubling);
    loop(parents, pop);
    // Two of the four members are invalid and count twice each; a batch that bypassed the override
    // would give 2.
    EXPECT_EQ(doubling.current(), 4u);
}

}  // namespace
