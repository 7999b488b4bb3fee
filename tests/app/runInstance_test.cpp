#include "app/runInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/runAllInstances.h"
#include "support/loadedInstance.h"

namespace {

// Remembers how much had been written at every flush.
class FlushRecorder : public std::stringbuf {
  public:
    std::vector<std::size_t> flushedSizes;

  protected:
    int sync() override {
        flushedSizes.push_back(str().size());
        return 0;
    }
};

class RunOutput : public testing::Test {
  protected:
    void SetUp() override { output = std::cout.rdbuf(&recorder); }
    void TearDown() override { std::cout.rdbuf(output); }

    LoadedInstance instance;
    FlushRecorder recorder;
    std::streambuf* output = nullptr;
};

// A first generation may take long (a huge tournament); what is known must reach a pipe first.
TEST_F(RunOutput, InitialPopulationIsFlushedBeforeTheRateTables) {
    const char* argv[] = {"knapsack", "-P4", "-E1"};
    runInstance(CommandLine(3, const_cast<char**>(argv)));
    ASSERT_FALSE(recorder.flushedSizes.empty());
    const std::string text = recorder.str();
    const std::string population = text.substr(0, recorder.flushedSizes.front());
    EXPECT_EQ(5, std::count(population.begin(), population.end(), '\n')) << population;
    EXPECT_TRUE(text.substr(population.size()).starts_with("In eoPropCombinedQuadOp\n"));
}

// A kill between instances must not lose a finished answer: each is flushed as it ends, the
// exception line of a failed one too. The second instance has five genes, the first three.
TEST_F(RunOutput, EveryInstanceIsFlushedWhenItEnds) {
    InstanceGuard guard;
    for (const char* option : {"-E1", "-N0"}) {
        recorder.str("");
        recorder.flushedSizes.clear();
        std::istringstream instances("3 10\n60 5\n50 4\n40 6\n5 9\n1 2\n3 4\n5 6\n7 8\n9 1\n0 0\n");
        const char* argv[] = {"knapsack", option};
        runAllInstances(instances, CommandLine(2, const_cast<char**>(argv)), runInstance);
        const std::string text = recorder.str();
        const std::size_t secondInstance = text.rfind("\n10\n", text.find("  5 ")) + 1;
        ASSERT_NE(std::string::npos, text.find("  5 ")) << text;
        const auto& flushed = recorder.flushedSizes;
        EXPECT_NE(flushed.end(), std::find(flushed.begin(), flushed.end(), secondInstance))
            << option << '\n'
            << text;
        ASSERT_FALSE(flushed.empty());
        EXPECT_EQ(text.size(), flushed.back()) << option;
    }
}

}  // namespace
