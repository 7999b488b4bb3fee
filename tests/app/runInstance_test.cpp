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

}  // namespace
