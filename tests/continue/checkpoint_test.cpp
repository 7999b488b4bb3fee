/*
 * Checks in which order a checkpoint runs its statistics, updaters, monitors and criteria, when it
 * finishes them, and what an assembled run prints. Traced parts write their labels into one log
 * owned by the test, so a whole call can be compared as a list. The log and the parts are locals
 * declared ahead of the checkpoint that uses them, and so outlive it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "continue/eoBestFitnessStat.h"
#include "continue/eoCheckPoint.h"
#include "continue/eoCombinedContinue.h"
#include "continue/eoFitContinue.h"
#include "continue/eoGenContinue.h"
#include "continue/eoIncrementor.h"
#include "continue/eoSecondMomentStats.h"
#include "continue/eoStdoutMonitor.h"
#include "continue/eoSteadyFitContinue.h"
#include "support/individuals.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using Individual = eoBit<double>;
using Population = eoPop<Individual>;

using Log = std::vector<std::string>;

class TracedStat : public eoStatBase<Individual> {
  public:
    // Inside the parentheses the names mean the parameters, not the members they hide. The log is
    // held by reference and must outlive this object.
    TracedStat(Log& log, std::string label) : log(log), label(std::move(label)) {}
    void operator()(const Population&) override { log.push_back(label); }
    void finish(const Population&) override { log.push_back(label + ".finish"); }

  private:
    Log& log;
    std::string label;
};

class TracedUpdater : public eoUpdater {
  public:
    TracedUpdater(Log& log, std::string label) : log(log), label(std::move(label)) {}
    void operator()() override { log.push_back(label); }
    void finish() override { log.push_back(label + ".finish"); }

  private:
    Log& log;
    std::string label;
};

class TracedMonitor : public eoMonitor {
  public:
    TracedMonitor(Log& log, std::string label, bool throws = false)
        : log(log), label(std::move(label)), throws(throws) {}
    eoMonitor& operator()() override {
        // Logged before the throw, so that the trace still shows which monitor failed.
        log.push_back(label);
        if (throws) throw std::runtime_error(label + " failed");
        return *this;
    }
    void finish() override { log.push_back(label + ".finish"); }

  private:
    Log& log;
    std::string label;
    bool throws;
};

// Logs when it is asked and gives a fixed answer. It logs no finish, which is why the finish trace
// below has no criterion in it.
class TracedCriterion : public eoContinue<Individual> {
  public:
    TracedCriterion(Log& log, std::string label, bool answer)
        : log(log), label(std::move(label)), answer(answer) {}
    bool operator()(const Population&) override {
        log.push_back(label);
        return answer;
    }

  private:
    Log& log;
    std::string label;
    bool answer;
};

struct TraceCase {
    bool firstAnswer;
    bool secondAnswer;
    bool goOn;
    Log trace;
};

const Log oneGeneration = {"stat1", "stat2", "upd1", "upd2", "mon1", "mon2", "crit1", "crit2"};
const Log finishPass = {"stat1.finish", "stat2.finish", "upd1.finish",
                        "upd2.finish",  "mon1.finish",  "mon2.finish"};

// Takes the head by value, so the shared constant traces stay unchanged.
Log concatenated(Log head, const Log& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Kinds run in a fixed order whatever the order of appending; within a kind, in appended order.
TEST(eoCheckPoint, RunsEachKindInOrderAndFinishesOnlyWhenStopping) {
    // The checkpoint goes on only if both criteria say so. In the second case the first already
    // answers false, yet "crit2" is still in the trace: every criterion is asked, with no short
    // cut.
    const std::vector<TraceCase> cases = {
        {true, true, true, oneGeneration},
        {false, true, false, concatenated(oneGeneration, finishPass)},
        {true, false, false, concatenated(oneGeneration, finishPass)},
    };
    const Population pop = populationWithFitnesses({1});
    for (const TraceCase& c : cases) {
        // A new log for each case, so that no trace runs into the next.
        Log log;
        TracedCriterion crit1(log, "crit1", c.firstAnswer), crit2(log, "crit2", c.secondAnswer);
        TracedStat stat1(log, "stat1"), stat2(log, "stat2");
        TracedUpdater upd1(log, "upd1"), upd2(log, "upd2");
        TracedMonitor mon1(log, "mon1"), mon2(log, "mon2");
        // The first criterion comes in through the constructor and is therefore asked before the
        // appended one.
        eoCheckPoint<Individual> checkpoint(crit1);
        checkpoint.append(mon1);
        checkpoint.append(upd1);
        checkpoint.append(stat1);
        checkpoint.append(crit2);
        checkpoint.append(mon2);
        checkpoint.append(upd2);
        checkpoint.append(stat2);
        EXPECT_EQ(checkpoint(pop), c.goOn);
        EXPECT_EQ(log, c.trace);
    }
}

TEST(eoCheckPoint, AloneReturnsWhatItsCriterionSays) {
    Log log;
    TracedCriterion yes(log, "yes", true), no(log, "no", false);
    eoCheckPoint<Individual> goingOn(yes), stopping(no);
    const Population pop = populationWithFitnesses({1});
    EXPECT_TRUE(goingOn(pop));
    EXPECT_FALSE(stopping(pop));
}

TEST(eoCheckPoint, FailingMonitorSkipsTheRestOfTheCall) {
    Log log;
    TracedCriterion crit(log, "crit", false);
    TracedMonitor failing(log, "mon1", true), next(log, "mon2");
    eoCheckPoint<Individual> checkpoint(crit);
    checkpoint.append(failing);
    checkpoint.append(next);
    EXPECT_THROW(checkpoint(populationWithFitnesses({1})), std::runtime_error);
    // Neither the second monitor nor the criterion is reached. Nothing is finished either,
    // although the criterion would have answered false.
    EXPECT_EQ(log, (Log{"mon1"}));
}

// Records the counter's value whenever it is asked to show it.
class CounterWatcher : public eoMonitor {
  public:
    explicit CounterWatcher(const unsigned int& counter) : counter(counter) {}
    eoMonitor& operator()() override {
        seen.push_back(counter);
        return *this;
    }
    std::vector<unsigned int> seen;

  private:
    const unsigned int& counter;
};

TEST(eoCheckPoint, CounterReadsKDuringTheKthMonitorStep) {
    eoValueParam<unsigned int> generation(0, "Gen.");
    // Works on the same variable that the watcher refers to. The watcher is appended first but
    // already sees 1 in the first call, because updaters run before monitors.
    eoIncrementor<unsigned int> nextGeneration(generation.current(), 1);
    CounterWatcher watcher(generation.current());
    Log log;
    TracedCriterion goOn(log, "crit", true);
    eoCheckPoint<Individual> checkpoint(goOn);
    checkpoint.append(watcher);
    checkpoint.append(nextGeneration);
    const Population pop = populationWithFitnesses({1});
    for (int call = 0; call < 4; ++call) checkpoint(pop);
    EXPECT_EQ(watcher.seen, (std::vector<unsigned int>{1, 2, 3, 4}));
}

TEST(eoIncrementor, AddsItsStepAndWrapsLikeUnsigned) {
    unsigned int counter = 4294967290u;
    eoIncrementor<unsigned int> byThree(counter, 3);
    byThree();
    EXPECT_EQ(counter, 4294967293u);
    // 4294967293 + 3 is 2^32, which wraps to 0; the next step gives 3.
    byThree();
    byThree();
    EXPECT_EQ(counter, 3u);
}

// The run's own assembly: counter, statistics, one-line monitor, and the combined criteria.
TEST(eoCheckPoint, AssembledRunPrintsGenerationLinesThenTheStopNotice) {
    // Stops at the second call. The other two criteria must stay quiet for the expected text to
    // hold: the best fitness, 295, is below the target of 1000.
    eoGenContinue<Individual> limit(2);
    eoSteadyFitContinue<Individual> steady(10, 10);
    eoFitContinue<Individual> reach(1000);
    eoCombinedContinue<Individual> criteria(limit);
    criteria.append(steady);
    criteria.append(reach);
    eoValueParam<unsigned int> generation(0, "Gen.");
    eoIncrementor<unsigned int> nextGeneration(generation.current(), 1);
    eoBestFitnessStat<Individual> best("Best ");
    eoSecondMomentStats<Individual> moments("Average & Stdev");
    eoStdoutMonitor monitor(false, "\t");
    // The order of appending here is the order of the printed columns.
    monitor.append(generation);
    monitor.append(best);
    monitor.append(moments);
    eoCheckPoint<Individual> checkpoint(criteria);
    checkpoint.append(nextGeneration);
    // Each statistic is appended twice: to the checkpoint, which computes it, and to the monitor,
    // which only prints it. Without this line the column would show a stale value.
    checkpoint.append(best);
    checkpoint.append(moments);
    checkpoint.append(monitor);

    CaptureStdout();
    // The mean is 2.5 and the squared deviations add up to 5. Divided by n - 1 = 3 and rooted,
    // that gives the 1.29099 expected below.
    EXPECT_TRUE(checkpoint(populationWithFitnesses({1, 2, 3, 4})));
    EXPECT_FALSE(checkpoint(populationWithFitnesses({295, 295})));
    EXPECT_EQ(GetCapturedStdout(),
              "Gen.\tBest \tAverage & Stdev\t\n"
              "1\t4\t2.5 1.29099\t\n"
              "2\t295\t295 0\t\n"
              "STOP in eoGenContinue: Reached maximum number of generations [2/2]\n");
}

}  // namespace
