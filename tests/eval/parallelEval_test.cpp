#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoPopLoopEval.h"
#include "eval/eoPopParallelEval.h"

namespace {

using Bits = eoBit<double>;

constexpr std::size_t populationSize = 40;

// Member i has i + 1 genes, which is its fitness; the listed members fail with their index as the
// message, and the slow one waits first, so that a later member's failure happens earlier.
class ScriptedEval : public eoEvalFunc<Bits> {
  public:
    void operator()(Bits& member) override {
        if (!member.isInvalid()) return;
        const std::size_t index = member.size() - 1;
        if (slow == index) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (failing.count(index)) throw std::runtime_error("member " + std::to_string(index));
        member.setFitness(static_cast<double>(member.size()));
    }

    std::set<std::size_t> failing;
    std::optional<std::size_t> slow;
};

// Every third member already carries a fitness that its genes do not give.
eoPop<Bits> mixedPopulation() {
    eoPop<Bits> pop;
    for (std::size_t i = 0; i < populationSize; ++i) {
        pop.emplace_back(static_cast<unsigned>(i + 1));
        if (i % 3 == 0) pop.back().setFitness(-1.0);
    }
    return pop;
}

// What the evaluation left of each member: its fitness, or nothing while invalid.
std::vector<std::optional<double>> outcome(const eoPop<Bits>& pop) {
    std::vector<std::optional<double>> fitnesses;
    for (const Bits& member : pop)
        fitnesses.push_back(member.isInvalid() ? std::nullopt
                                               : std::optional<double>(member.fitness()));
    return fitnesses;
}

struct Evaluated {
    std::vector<std::optional<double>> members;
    unsigned long count;
    std::string failure;

    bool operator==(const Evaluated&) const = default;
};

// Three batches through the same evaluators, as three generations would go: the parallel one's
// threads serve them all.
std::vector<Evaluated> evaluate(ScriptedEval& scripted, std::optional<unsigned> threads) {
    eoEvalFuncCounter<Bits> counter(scripted, "Eval. ");
    eoPopLoopEval<Bits> loop(counter);
    std::optional<eoPopParallelEval<Bits>> parallel;
    if (threads) parallel.emplace(counter, *threads);
    eoPopEvalFunc<Bits>& popEval = parallel ? static_cast<eoPopEvalFunc<Bits>&>(*parallel) : loop;

    std::vector<Evaluated> batches;
    for (int batch = 0; batch < 3; ++batch) {
        eoPop<Bits> parents(mixedPopulation());
        eoPop<Bits> offspring(mixedPopulation());
        const unsigned long before = counter.current();
        std::string failure;
        try {
            popEval(parents, offspring);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        EXPECT_EQ(outcome(parents), outcome(mixedPopulation())) << "the parents were touched";
        batches.push_back({outcome(offspring), counter.current() - before, failure});
    }
    return batches;
}

// 0 means one thread; 64 is more threads than invalid members.
class ParallelEvalTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(ParallelEvalTest, GivesTheResultsAndCountOfTheLoop) {
    ScriptedEval scripted;
    const std::vector<Evaluated> sequential = evaluate(scripted, std::nullopt);
    const std::vector<Evaluated> parallel = evaluate(scripted, GetParam());
    EXPECT_EQ(parallel, sequential);
    EXPECT_EQ(parallel.back().failure, "");
}

TEST_P(ParallelEvalTest, FirstFailingMemberWinsAndLeavesThePopulationAsTheLoopDoes) {
    ScriptedEval scripted;
    scripted.failing = {7, 29};
    scripted.slow = 7;
    const std::vector<Evaluated> sequential = evaluate(scripted, std::nullopt);
    const std::vector<Evaluated> parallel = evaluate(scripted, GetParam());
    EXPECT_EQ(parallel.back().failure, "member 7");
    EXPECT_EQ(parallel, sequential);
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, ParallelEvalTest,
                         ::testing::Values(0u, 1u, 2u, 3u, 8u, 64u));

// One evaluation waits here until another has got somewhere, but never longer than the bound,
// so that a wrong order fails the test instead of hanging it.
class Signal {
  public:
    void raise() {
        {
            const std::lock_guard lock(mutex);
            raised = true;
        }
        change.notify_all();
    }
    // False when the bound passed first.
    bool await() {
        std::unique_lock lock(mutex);
        return change.wait_for(lock, std::chrono::seconds(10), [this] { return raised; });
    }

  private:
    std::mutex mutex;
    std::condition_variable change;
    bool raised = false;
};

// Needs at least two threads: one waits while another goes on.
class ParallelOrderTest : public ::testing::TestWithParam<unsigned> {};

// Member 7 fails only once member 29 has failed on another thread; the failure that reaches the
// caller is still member 7's, as in the loop.
TEST_P(ParallelOrderTest, LowestFailingIndexWinsWhenALaterOneFailsFirstInTime) {
    class FailsOutOfOrder : public eoEvalFunc<Bits> {
      public:
        void operator()(Bits& member) override {
            const std::size_t index = member.size() - 1;
            if (index == 29) {
                laterFailed.raise();
                throw std::runtime_error("member 29");
            }
            if (index == 7) {
                sawLaterFailure = laterFailed.await();
                // 29's failure is recorded microseconds after its throw; this only makes sure.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                throw std::runtime_error("member 7");
            }
            member.setFitness(static_cast<double>(member.size()));
        }

        Signal laterFailed;
        bool sawLaterFailure = false;
    } eval;
    eoPopParallelEval<Bits> parallel(eval, GetParam());
    eoPop<Bits> parents;
    eoPop<Bits> offspring(mixedPopulation());
    std::string failure;
    try {
        parallel(parents, offspring);
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    EXPECT_TRUE(eval.sawLaterFailure) << "member 29 did not fail first";
    EXPECT_EQ(failure, "member 7");
}

// Batches of changing size through one evaluator, as generations of changing size would go: a
// batch of two after one of forty, where the member on a thread other than the caller's is the
// slow one, then an empty batch. Every member is evaluated once the call returns.
TEST_P(ParallelOrderTest, EveryBatchIsCompleteWhenTheCallReturns) {
    class SlowAwayFromCaller : public eoEvalFunc<Bits> {
      public:
        void operator()(Bits& member) override {
            if (pairing) {
                // Each of the two waits for the other to start, so two threads share them.
                (member.size() == 1 ? firstStarted : secondStarted).raise();
                bothStarted = (member.size() == 1 ? secondStarted : firstStarted).await();
                if (std::this_thread::get_id() != caller)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            member.setFitness(static_cast<double>(member.size()));
        }

        std::thread::id caller = std::this_thread::get_id();
        bool pairing = false;
        Signal firstStarted;
        Signal secondStarted;
        std::atomic<bool> bothStarted{false};
    } eval;
    eoPopParallelEval<Bits> parallel(eval, GetParam());
    eoPop<Bits> parents;
    for (std::size_t size : {populationSize, std::size_t(2), std::size_t(0)}) {
        eval.pairing = size == 2;
        eoPop<Bits> offspring;
        for (std::size_t i = 0; i < size; ++i) offspring.emplace_back(static_cast<unsigned>(i + 1));
        parallel(parents, offspring);
        for (std::size_t i = 0; i < size; ++i) {
            ASSERT_FALSE(offspring[i].isInvalid()) << "member " << i << " of " << size;
            EXPECT_EQ(offspring[i].fitness(), static_cast<double>(i + 1));
        }
    }
    EXPECT_TRUE(eval.bothStarted) << "the two members of the small batch shared no threads";
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, ParallelOrderTest, ::testing::Values(2u, 3u, 8u, 64u));

TEST(ParallelEvalDefaultsTest, DefaultsToAtLeastOneThreadAndAcceptsAnEmptyPopulation) {
    ScriptedEval scripted;
    eoPopParallelEval<Bits> parallel(scripted);
    EXPECT_GE(parallel.threads(), 1u);

    eoPop<Bits> none;
    parallel(none, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
