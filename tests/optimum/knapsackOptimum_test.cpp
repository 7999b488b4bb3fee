// Runs the real knapsack-optimum in a scratch directory: what it prints, where, and its status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/commandRuns.h"
#include "support/memoryLimit.h"
#include "support/scratchDirectory.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = CommandRun;

// Matched byte for byte, so a renamed or reordered column fails every test that reads CSV. The
// rows the tests expect carry the first eight fields only, as `withoutSeconds` cuts the ninth.
const std::string csvHeader =
    "instance,status,value,weight,capacity,upper_bound,items,selection,seconds\n";

// Seconds taken vary from run to run; everything before them on a CSV row does not. The header
// must come first, and every row must end in a decimal number of seconds.
std::string withoutSeconds(const std::string& csv) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: a header further down gives npos, not 0.
    EXPECT_EQ(0u, csv.rfind(csvHeader, 0)) << csv;
    // Output shorter than the header would make `substr` throw; with the smaller of the two
    // lengths it leaves no rows, and the caller's comparison fails with a readable message
    // instead.
    std::istringstream lines(csv.substr(std::min(csv.size(), csvHeader.size())));
    std::string result;
    const std::regex seconds(R"(,\d+\.\d+$)");
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_search(line, seconds)) << line;
        // Cuts at the last comma: "1,optimal,110,9,10,110,3,110,0.002" becomes
        // "1,optimal,110,9,10,110,3,110". The newline that `getline` dropped is put back.
        result += line.substr(0, line.rfind(',')) + '\n';
    }
    return result;
}

// The first two items weigh 9 of 10 and are worth 110; 60 + 40 would weigh 11, and 50 + 40 is
// worth only 90. The closing "0 0" ends the instances; `greedyShort` lacks it so that a test can
// append another instance.
const std::string threeItems = "3 10\n60 5\n50 4\n40 6\n0 0\n";
// The greedy packing (111) stays below the LP bound (117): without a search, no proof.
const std::string greedyShort = "3 10\n61 5\n50 4\n40 6\n";

class Tool : public ScratchDirectory {
  protected:
    Tool() : ScratchDirectory("knapsack_optimum_") {}

    void write(const std::string& name, const std::string& text) const {
        writeFile(dir / name, text);
    }

    // `output` redirects the tool's standard output; out.txt is left empty otherwise. `launcher`
    // (such as `timeout 60 `) starts the tool.
    ToolRun run(const std::vector<std::string>& args, const std::string& output = "> out.txt",
                const std::string& launcher = "") const {
        std::ostringstream command;
        // out.txt is emptied before the tool starts, so that when `output` points elsewhere, what
        // an earlier run in the same directory printed is not taken for this run's.
        command << "cd " << quoted(dir.string()) << " && : > out.txt && " << launcher
                << quoted(KNAPSACK_OPTIMUM_BINARY);
        for (const std::string& arg : args) command << ' ' << quoted(arg);
        // `output` goes in unquoted, unlike the arguments, because the shell must act on it as a
        // redirection.
        command << ' ' << output << " 2> err.txt";
        return runCommand(command.str(), dir);
    }
};

TEST_F(Tool, CsvHasOneRowPerInstanceInFileOrder) {
    write("two.txt", "3 10\n60 5\n50 4\n40 6\n2 -1\n5 -3\n-4 -2\n0 0\n");
    const ToolRun r = run({"--format=csv", "two.txt"});
    EXPECT_EQ(0, r.status);
    // In the second instance the capacity is -1, so the empty selection, of weight 0, does not
    // fit. The first item alone weighs -3 and is worth 5; adding the second would lower the value
    // to 1.
    EXPECT_EQ(
        "1,optimal,110,9,10,110,3,110\n"
        "2,optimal,5,-3,-1,5,2,10\n",
        withoutSeconds(r.out));
    EXPECT_EQ("", r.err);
}

TEST_F(Tool, TextNamesTheFactsOfEachInstance) {
    write("podaci.txt", threeItems);
    const ToolRun r = run({});
    EXPECT_EQ(0, r.status);
    // The expected text stops just before the time taken, which differs from run to run.
    EXPECT_NE(std::string::npos,
              r.out.find("instance 1 (3 items, capacity 10, read and solved in "))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("optimal value 110, weight 9\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("selection 110\n")) << r.out;
}

TEST_F(Tool, AnUnprovenInstanceSaysSoAndEndsWithStatusThree) {
    write("podaci.txt", greedyShort + "1 5\n7 3\n0 0\n");
    const ToolRun csv = run({"--format=csv", "--time-limit=0"});
    EXPECT_EQ(3, csv.status);
    // Items of weight 4 and 5 leave one unit free, worth 40/6 of the third item, so the bound is
    // 111 + 6 = 117. The second instance is proven even without time, since its only item fits and
    // the bound equals the value 7. One unproven instance is enough for status 3.
    EXPECT_EQ(
        "1,unproven,111,9,10,117,3,110\n"
        "2,optimal,7,3,5,7,1,1\n",
        withoutSeconds(csv.out));
    const ToolRun searchOnly = run({"--format=csv", "--time-limit=0.0", "--memory-limit", "0"});
    EXPECT_EQ(3, searchOnly.status);
    EXPECT_EQ(withoutSeconds(csv.out), withoutSeconds(searchOnly.out));
    const ToolRun text = run({"--time-limit", "0"});
    EXPECT_EQ(3, text.status);
    EXPECT_NE(
        std::string::npos,
        text.out.find("NOT PROVEN OPTIMAL: the time limit of 0 s stopped the search (more "
                      "--time-limit or --memory-limit may finish it)\n"
                      "  best value found 111, weight 9; no selection is worth more than 117\n"))
        << text.out;
}

TEST_F(Tool, NoFittingSelectionIsReportedWithoutNumbers) {
    // Both weights are positive, so no selection weighs less than the empty one's 0, which is
    // already above -1. That is an answer, not a failure, hence status 0.
    write("podaci.txt", "2 -1\n5 3\n-4 2\n0 0\n");
    const ToolRun r = run({"--format=csv"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("1,infeasible,,,-1,,2,\n", withoutSeconds(r.out));
}

// Numbers to 2^62 whose totals pass 2^63 come out whole; one past 2^62 is refused by name.
TEST_F(Tool, ReadsNumbersUpTo2To62AndWritesTheirTotalsExactly) {
    write("wide.txt",
          "3 4611686018427387904\n"
          "4611686018427387904 1\n4611686018427387904 2\n4611686018427387903 4611686018427387904\n"
          "2 -4611686018427387904\n-1 -4611686018427387904\n1 1\n0 0\n");
    const ToolRun r = run({"--format=csv", "wide.txt"});
    EXPECT_EQ(0, r.status) << r.err;
    // The first two items weigh 3 and are worth 2^62 each, together 2^63, one more than a signed
    // 64-bit integer holds. In the second instance only the first item alone gets down to the
    // capacity: adding the other would pass it by 1.
    EXPECT_EQ(
        "1,optimal,9223372036854775808,3,4611686018427387904,9223372036854775808,3,110\n"
        "2,optimal,-1,-4611686018427387904,-4611686018427387904,-1,2,10\n",
        withoutSeconds(r.out));
    write("past.txt", "1 5\n4611686018427387905 1\n");
    const ToolRun past = run({"past.txt"});
    EXPECT_EQ(2, past.status);
    EXPECT_EQ("past.txt: instance 1, item 1: the number is outside the range from -2^62 to 2^62\n",
              past.err);
}

TEST_F(Tool, BadFilesEndWithStatusTwoAndTheReadersMessage) {
    fs::create_directory(dir / "folder");
    write("cut.txt", "3 10\n60 5\n50 4\n40 6\n4 5\n1 x\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first case relies on podaci.txt not existing yet, so it must run before the file is
    // written below. Only there, where no file was named, does the message explain the default
    // name.
    const Case cases[] = {
        {{},
         "Cannot open podaci.txt: No such file or directory. knapsack-optimum reads "
         "podaci.txt in the working directory unless a file is named.\n"},
        {{"missing.txt"}, "Cannot open missing.txt: No such file or directory.\n"},
        {{"folder"}, "Cannot open folder: Is a directory.\n"},
        {{"cut.txt"}, "cut.txt: instance 2, item 1: expected a decimal integer\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(2, r.status) << c.err;
        EXPECT_EQ(c.err, r.err);
    }
    write("podaci.txt", "1 5\n");
    EXPECT_EQ("podaci.txt: instance 1, item 1: the record is cut short\n", run({}).err);
    // The instance before the faulty one is still solved and printed.
    const ToolRun csv = run({"--format=csv", "cut.txt"});
    EXPECT_EQ("1,optimal,110,9,10,110,3,110\n", withoutSeconds(csv.out));
}

// The results before stay printed; the message takes the place of the instance's.
TEST_F(Tool, UnreadableOrUnholdableInstancesEndWithStatusTwo) {
    // This file opens, but reading it from address 0 fails, so the error arises in the read and
    // not in the opening.
    fs::create_symlink("/proc/self/mem", dir / "podaci.txt");
    const ToolRun unreadable = run({});
    EXPECT_EQ(2, unreadable.status);
    EXPECT_EQ("podaci.txt: instance 1, header: the file cannot be read: Input/output error\n",
              unreadable.err);
    // The link has to go first, or the next write would follow it into /proc/self/mem.
    fs::remove(dir / "podaci.txt");

    if (!addressSpaceBoundable) GTEST_SKIP() << "the sanitizers' address space cannot be bounded";
    write("podaci.txt", instancesOutgrowingMemory());
    const ToolRun reading = run({"--format=csv"}, "> out.txt", withAddressSpace(32));
    EXPECT_EQ(2, reading.status);
    EXPECT_EQ("1,optimal,110,9,10,110,3,110\n", withoutSeconds(reading.out));
    ASSERT_FALSE(reading.err.empty());
    EXPECT_TRUE(isOutOfMemoryWhileReading(reading.err.substr(0, reading.err.size() - 1)))
        << reading.err;

    // The wider bound lets the second instance be read whole, so that memory runs out only
    // afterwards and the message can give its item count.
    const ToolRun solving = run({"--format=csv"}, "> out.txt", withAddressSpace(200));
    EXPECT_EQ(2, solving.status);
    EXPECT_EQ("1,optimal,110,9,10,110,3,110\n", withoutSeconds(solving.out));
    EXPECT_EQ("podaci.txt: instance 2: not enough memory for its 3000000 items\n", solving.err);
}

TEST_F(Tool, BadCommandLinesEndWithStatus64AndTheUsage) {
    write("podaci.txt", threeItems);
    // A valid podaci.txt is in place, so only the arguments can cause the refusal. Among them are
    // a missing value, a number too large for a double, a fraction of a memory unit and a second
    // file.
    const std::vector<std::vector<std::string>> commandLines = {
        {"--format=json"},     {"--format"},           {"--time-limit=-1"},
        {"--time-limit=soon"}, {"--time-limit=1e400"}, {"--memory-limit=1.5"},
        {"--memory"},          {"a.txt", "b.txt"},     {"-x"},
    };
    for (const auto& args : commandLines) {
        const ToolRun r = run(args);
        EXPECT_EQ(64, r.status) << args[0];
        EXPECT_EQ(0u, r.err.rfind("knapsack-optimum: ", 0)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Usage: knapsack-optimum")) << r.err;
        EXPECT_EQ("", r.out);
    }
    const ToolRun help = run({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.rfind("Usage: knapsack-optimum [options] [file]\n", 0));
}

// Results that never arrived are not "every instance solved".
TEST_F(Tool, LostOutputEndsWithStatus74AndSaysWhy) {
    write("podaci.txt", threeItems);
    struct Case {
        std::string output;
        std::vector<std::string> args;
        std::string reason;
    };
    // /dev/full accepts being opened but fails every write for lack of space; `>&-` starts the
    // tool with standard output closed. The help text is held to the same rule as results.
    const Case cases[] = {
        {"> /dev/full", {"--format=csv"}, "No space left on device"},
        {"> /dev/full", {"--help"}, "No space left on device"},
        {">&-", {}, "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args, c.output);
        EXPECT_EQ(74, r.status) << c.output;
        EXPECT_EQ("knapsack-optimum: cannot write the output: " + c.reason + "\n", r.err);
    }
}

}  // namespace
