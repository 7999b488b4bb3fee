#include "optimum/optimumRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

namespace {

// Serves a text as a slow source would: the first read waits before anything arrives.
class SlowSource : public std::streambuf {
  public:
    SlowSource(std::string text, std::chrono::milliseconds wait)
        : text(std::move(text)), wait(wait) {}

  protected:
    int_type underflow() override {
        if (served) return traits_type::eof();
        std::this_thread::sleep_for(wait);
        served = true;
        setg(text.data(), text.data(), text.data() + text.size());
        return traits_type::to_int_type(text[0]);
    }

  private:
    std::string text;
    std::chrono::milliseconds wait;
    bool served = false;
};

// Three items the greedy packing (111, below the LP bound 117) does not prove: a search must
// follow it.
const std::string greedyShort = "3 10\n61 5\n50 4\n40 6\n0 0\n";

std::string runCsv(const std::string& text, std::chrono::milliseconds wait, double seconds) {
    SlowSource source(text, wait);
    std::istream input(&source);
    OptimumOptions options;
    options.format = OptimumOptions::Format::csv;
    options.limits.seconds = seconds;
    std::ostringstream out;
    std::ostringstream err;
    solveInstanceFile(input, options, out, err);
    return out.str();
}

double secondsOfFirstRow(const std::string& csv) {
    const std::string row = csv.substr(csv.find('\n') + 1);
    return std::stod(row.substr(row.rfind(',') + 1));
}

// The time limit and the seconds printed both count the reading: an instance that took longer
// to arrive than its limit is not searched, and its time says it waited.
TEST(OptimumRun, TheTimeLimitAndTheSecondsPrintedIncludeReadingTheInstance) {
    const std::string slow = runCsv(greedyShort, std::chrono::milliseconds(200), 0.05);
    EXPECT_NE(std::string::npos, slow.find("\n1,unproven,111,9,10,117,3,110,")) << slow;
    EXPECT_GE(secondsOfFirstRow(slow), 0.2);

    const std::string prompt = runCsv(greedyShort, std::chrono::milliseconds(0), 60);
    EXPECT_NE(std::string::npos, prompt.find("\n1,optimal,111,9,10,111,3,110,")) << prompt;
}

}  // namespace
