/*
 * Checks the operator combinations and the invalidating wrappers, mostly through stubs that append
 * each call, with the addresses of its arguments, to a shared CallLog. The log shows which
 * operator ran, in what order and on which objects. The weighted choice is checked by seeding the
 * global rng, running the calls and replaying the same seed in a second generator. Printed tables
 * are read by redirecting std::cout or by printing to a string stream.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops/eo1PtBitXover.h"
#include "ops/eoBitMutation.h"
#include "ops/eoDetBitFlip.h"
#include "ops/eoInvalidateMonOp.h"
#include "ops/eoInvalidateQuadOp.h"
#include "ops/eoNPtsBitXover.h"
#include "ops/eoPropCombinedMonOp.h"
#include "ops/eoPropCombinedQuadOp.h"
#include "ops/eoUBitXover.h"
#include "ops/opsTestSupport.h"

namespace {

// Collects what standard output receives while alive.
class CoutCapture {
  public:
    // Swaps the buffer and keeps the old one. captured must stay declared before saved, since
    // members are initialized in declaration order and this initializer already uses it.
    CoutCapture() : saved(std::cout.rdbuf(captured.rdbuf())) {}
    // Without this, std::cout would keep pointing at a destroyed buffer. Nested captures unwind in
    // reverse order, each restoring the buffer it found.
    ~CoutCapture() { std::cout.rdbuf(saved); }
    std::string text() const { return captured.str(); }

  private:
    std::ostringstream captured;
    std::streambuf* saved;
};

TEST(PropCombinedMonOp, ASingleOperatorIsAppliedOnEveryCallAndStillCostsOneDraw) {
    CallLog log;
    StubMonOp only({"only", false}, log);
    eoPropCombinedMonOp<Bits> combined(only, 0.3);
    Bits x(3);
    bool anyChange = false;
    EXPECT_EQ(wordsDrawnBy([&] {
                  // |= still calls combined after a true result, where || would skip the call and
                  // lower the draw count.
                  for (int call = 0; call < 5; ++call) anyChange |= combined(x);
              }),
              5);
    EXPECT_FALSE(anyChange);  // the applied operator's answer is passed on
    EXPECT_EQ(log, CallLog(5, OpCall{"only", &x, nullptr}));
}

// Each call costs exactly one draw, the weighted choice over the rates summed afresh.
TEST(PropCombinedQuadOp, EachCallAppliesTheWeightedChoiceOfOneDraw) {
    CallLog log;
    StubQuadOp first({"first"}, log), second({"second"}, log), third({"third"}, log);
    eoPropCombinedQuadOp<Bits> combined(first, 1.0);
    combined.addOperator(second, 1.0, false);
    combined.addOperator(third, 2.0, false);
    Bits a(2), b(2);
    rng.setSeed(77);
    for (int call = 0; call < 200; ++call) combined(a, b);

    const std::vector<std::string> names = {"first", "second", "third"};
    eoRng replay(77);
    ASSERT_EQ(log.size(), 200u);
    for (const OpCall& call : log) {
        EXPECT_EQ(call.op, names[replay.weightedIndex({1.0, 1.0, 2.0})]);
        EXPECT_EQ(call.first, &a);
        EXPECT_EQ(call.second, &b);
    }
    // Equal next words show that both generators have advanced equally far: an extra draw in the
    // combined calls would shift this one.
    EXPECT_EQ(rng.nextWord(), replay.nextWord());
}

struct ZeroRateCase {
    std::vector<double> rates;
    std::set<std::string> allowed;
};

// A zero rate is never chosen; with all rates 0 the choice still stays inside the list.
TEST(PropCombinedMonOp, NeverAppliesAnOperatorOfRateZeroOrOutsideTheList) {
    const std::vector<ZeroRateCase> cases = {
        {{0.0, 1.0}, {"op1"}},
        {{2.0, 0.0, 0.0}, {"op0"}},
        {{0.0, 0.0, 3.0}, {"op2"}},
        {{0.0, 0.0}, {"op0", "op1"}},
    };
    for (const ZeroRateCase& c : cases) {
        CallLog log;
        std::vector<StubMonOp> ops;
        ops.reserve(c.rates.size());
        for (std::size_t i = 0; i < c.rates.size(); ++i)
            ops.emplace_back(StubBehaviour{"op" + std::to_string(i)}, log);
        // All stubs are in the vector before the first is handed over, so no reallocation can move
        // an operator already passed by reference.
        eoPropCombinedMonOp<Bits> combined(ops[0], c.rates[0]);
        for (std::size_t i = 1; i < ops.size(); ++i)
            combined.addOperator(ops[i], c.rates[i], false);
        Bits x(1);
        rng.setSeed(5);
        for (int call = 0; call < 200; ++call) combined(x);
        ASSERT_EQ(log.size(), 200u);
        // Checks membership only: with both rates 0, either operator may turn up and neither has
        // to.
        for (const OpCall& call : log) EXPECT_EQ(c.allowed.count(call.op), 1u) << call.op;
    }
}

TEST(PropCombinedQuadOp, PrintsTheWholeTableOnlyWhenAddingVerbosely) {
    eo1PtBitXover<Bits> onePoint;
    eoUBitXover<Bits> uniform(0.5f);
    eoNPtsBitXover<Bits> nPoint(2);
    eoPropCombinedQuadOp<Bits> combined(onePoint, 1.0);
    CoutCapture quiet;
    combined.addOperator(uniform, 1.0, false);
    EXPECT_EQ(quiet.text(), "");

    // Takes over from quiet, which is still alive. The table lists uniform too, though it was
    // added silently; rates 1, 1 and 2 out of 4 give 25, 25 and 50 %.
    CoutCapture verbose;
    combined.addOperator(nPoint, 2.0, true);
    EXPECT_EQ(verbose.text(),
              "In eoPropCombinedQuadOp\n"
              "eo1PtBitXover with rate 25 %\n"
              "eoUBitXover with rate 25 %\n"
              "eoNPtsBitXover with rate 50 %\n");
}

TEST(PropCombinedMonOp, PrintsPercentagesInTheStreamsDefaultFormat) {
    eoBitMutation<Bits> perBit(0.01, false);
    eoDetBitFlip<Bits> flip(1);
    eoPropCombinedMonOp<Bits> combined(perBit, 1.0);
    CoutCapture out;
    combined.addOperator(flip, 2.0, true);
    // The shares 1 / 3 and 2 / 3 as percentages, rounded to the stream's default six significant
    // digits.
    EXPECT_EQ(out.text(),
              "In eoPropCombinedMonOp\n"
              "eoBitMutation with rate 33.3333 %\n"
              "eoDetBitFlip with rate 66.6667 %\n");
}

TEST(PropCombinedMonOp, PrintsAZeroTotalWithoutFailing) {
    eoBitMutation<Bits> perBit(0.01, false);
    eoDetBitFlip<Bits> flip(1);
    eoPropCombinedMonOp<Bits> combined(perBit, 0.0);
    combined.addOperator(flip, 0.0, false);
    std::ostringstream table;
    combined.printRates(table);
    const std::string text = table.str();
    // A share of a zero total has no defined value, so only the text before each number is
    // compared; rfind from position 0 tests for a prefix.
    EXPECT_EQ(text.rfind("In eoPropCombinedMonOp\neoBitMutation with rate ", 0), 0u) << text;
    EXPECT_NE(text.find("\neoDetBitFlip with rate "), std::string::npos) << text;
}

// Only a reported change invalidates; the answer and the arguments are passed through as given.
TEST(InvalidatingWrappers, InvalidateExactlyWhenTheWrappedOperatorReportsAChange) {
    for (bool changes : {true, false}) {
        SCOPED_TRACE(changes);
        CallLog log;
        StubMonOp mutation({"mutation", changes}, log);
        StubQuadOp crossover({"crossover", changes}, log);
        eoInvalidateMonOp<Bits> mon(mutation);
        eoInvalidateQuadOp<Bits> quad(crossover);
        Bits x(2), a(2), b(2);
        // All three start with a fitness, so one found invalid afterwards was invalidated by its
        // wrapper's call.
        for (Bits* member : {&x, &a, &b}) member->setFitness(1.0);

        EXPECT_EQ(mon(x), changes);
        EXPECT_EQ(quad(a, b), changes);
        EXPECT_EQ(x.isInvalid(), changes);
        EXPECT_EQ(a.isInvalid(), changes);
        EXPECT_EQ(b.isInvalid(), changes);
        EXPECT_EQ(log, (CallLog{{"mutation", &x, nullptr}, {"crossover", &a, &b}}));
    }
}

}  // namespace
