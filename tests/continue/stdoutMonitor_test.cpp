/*
 * Checks the exact text a monitor writes to standard output in its two layouts, one line per
 * generation or a labelled block. Parameters are appended first, and calling the monitor then
 * prints their current values, with a heading on the first successful call. That heading state
 * lives in the monitor, so the order of appends and calls in a test matters. Two tests alter cout
 * itself, its buffer or its error state, and have to restore it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "continue/eoStdoutMonitor.h"
#include "params/eoValueParam.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class StdoutMonitorTest : public testing::Test {
  protected:
    std::string callCaptured(eoMonitor& monitor) {
        CaptureStdout();
        monitor();
        return GetCapturedStdout();
    }

    // GoogleTest builds a new fixture for each test, so changes to these values do not carry over.
    eoValueParam<unsigned int> generation{1, "Gen."};
    eoValueParam<double> best{295, "Best "};
    eoValueParam<std::pair<double, double>> moments{{2.5, 1.29099}, "Average & Stdev"};
};

TEST_F(StdoutMonitorTest, OneLineFormWritesHeaderOnceAndSeparatorAfterEveryItem) {
    eoStdoutMonitor monitor(false, "\t");
    monitor.append(generation);
    monitor.append(best);
    monitor.append(moments);

    const std::string first = callCaptured(monitor);
    EXPECT_EQ(first, "Gen.\tBest \tAverage & Stdev\t\n1\t295\t2.5 1.29099\t\n");
    // The monitor reads its parameters at the time of the call, so changing them after append
    // changes the next line.
    generation.current() = 2;
    best.current() = 1234.5678;
    const std::string second = callCaptured(monitor);
    EXPECT_EQ(second, "2\t1234.57\t2.5 1.29099\t\n");

    std::istringstream lines(first + second);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
}

TEST_F(StdoutMonitorTest, LateParameterShowsInValuesNeverInHeader) {
    eoStdoutMonitor monitor(false, ",");
    monitor.append(generation);
    EXPECT_EQ(callCaptured(monitor), "Gen.,\n1,\n");
    monitor.append(best);
    EXPECT_EQ(callCaptured(monitor), "1,295,\n");
}

TEST_F(StdoutMonitorTest, WithoutParametersEveryLineIsEmpty) {
    eoStdoutMonitor monitor(false, "\t");
    // The first call writes an empty header line and an empty value line, later ones the value
    // line alone.
    EXPECT_EQ(callCaptured(monitor), "\n\n");
    EXPECT_EQ(callCaptured(monitor), "\n");
}

TEST_F(StdoutMonitorTest, LongFormNamesEveryValueAndClosesTheGeneration) {
    // The long form makes no use of the separator, so this text must not show up.
    eoStdoutMonitor monitor(true, "ignored");
    monitor.append(generation);
    monitor.append(moments);
    const std::string generationBlock =
        "Gen.: 1\nAverage & Stdev: 2.5 1.29099\n\n****** End of Generation ******\n\n";
    EXPECT_EQ(callCaptured(monitor), "First Generation\n" + generationBlock);
    EXPECT_EQ(callCaptured(monitor), generationBlock);
}

// Counts the flushes reaching the buffer behind cout.
class FlushCountingBuf : public std::stringbuf {
  public:
    int flushes = 0;

  protected:
    // Flushing a stream, as std::endl does, arrives here through pubsync.
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

TEST_F(StdoutMonitorTest, FlushesAtEveryEndOfLine) {
    FlushCountingBuf buffer;
    // Captured text cannot show flushes, so cout writes into the counting buffer instead. The old
    // buffer has to go back before this one is destroyed, or cout would be left pointing at a dead
    // object.
    std::streambuf* const original = std::cout.rdbuf(&buffer);
    eoStdoutMonitor monitor(false, "\t");
    monitor.append(generation);
    monitor();
    const int afterFirst = buffer.flushes;
    monitor();
    std::cout.rdbuf(original);
    EXPECT_EQ(buffer.str(), "Gen.\t\n1\t\n1\t\n");
    // One flush for the header and one for the values; the second call adds one more.
    EXPECT_EQ(afterFirst, 2);
    EXPECT_EQ(buffer.flushes, 3);
}

// Clears whatever state a test leaves on cout, even when an expectation fails midway.
struct CoutStateGuard {
    ~CoutStateGuard() { std::cout.clear(); }
};

TEST_F(StdoutMonitorTest, FailedStdoutThrowsBeforeWritingAndKeepsTheHeaderPending) {
    eoStdoutMonitor monitor(false, "\t");
    monitor.append(generation);
    for (const std::ios::iostate state : {std::ios::failbit, std::ios::badbit}) {
        // Scoped to one pass of the loop, so cout works again before the next state is set and
        // before the final call.
        const CoutStateGuard guard;
        std::cout.setstate(state);
        CaptureStdout();
        try {
            monitor();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "eoStdoutMonitor: Could not write to cout");
        }
        EXPECT_EQ(GetCapturedStdout(), "");
    }
    EXPECT_EQ(callCaptured(monitor), "Gen.\t\n1\t\n");
}

}  // namespace
