#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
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

TEST(ParallelEvalDefaultsTest, DefaultsToAtLeastOneThreadAndAcceptsAnEmptyPopulation) {
    ScriptedEval scripted;
    eoPopParallelEval<Bits> parallel(scripted);
    EXPECT_GE(parallel.threads(), 1u);

    eoPop<Bits> none;
    parallel(none, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
