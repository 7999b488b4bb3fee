// Runs the real program in a scratch directory with its calendar clock stopped at one second (a
// preloaded library), so that every run draws the same random stream.
//
// How the goldens were checked: the parts that do not depend on the random stream (the help text,
// the problem line, the rate tables, the tournament warning, the monitor header, the stop notices,
// the exception line) were compared by hand with the texts the program must write; the random
// parts are pinned by InitialPopulationFollowsTheSeededStream below, which rebuilds the initial
// population from a generator seeded with the same second. UPDATE_GOLDEN=1 rewrites them.
// The program is started by its bare name, so that the help text names it "knapsack".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/eoBit.h"
#include "random/eoRng.h"
#include "support/commandRuns.h"
#include "support/goldenCases.h"
#include "support/memoryLimit.h"
#include "support/scratchDirectory.h"
#include "support/vectorPath.h"

namespace {

namespace fs = std::filesystem;

using ProgramRun = CommandRun;

// Fixture of the program tests. Its helpers all end in runWithFixedClock, started in the scratch
// directory `dir`, and give back the exit status with the texts of standard output and standard
// error. In the tests below, status 1 goes with runs that finish, with help and with refused
// options alike, 2 with an instance file that cannot be used, and 3 with output that could not be
// written. Since 1 covers so much, tests that expect it compare the text as well.
class Program : public ScratchDirectory {
  protected:
    Program() : ScratchDirectory("knapsack_") {}

    // Overriding hides the base version, so it is called by hand, and first. gtest does not run a
    // test's body after a skip in SetUp, which lets this one place decide for the whole fixture.
    void SetUp() override {
        ScratchDirectory::SetUp();
        SKIP_WHERE_THE_VECTOR_PATH_IS_MISSING();
    }

    // `output` redirects the program's standard output; out.txt is left empty otherwise.
    ProgramRun run(const std::vector<std::string>& args,
                   const std::string& output = "> out.txt") const {
        // `output` is shell redirection text, not a file name: tests pass forms such as `>&-` or
        // `> out.txt 0<&5`.
        return runWithFixedClock(KNAPSACK_BINARY, args, dir, output);
    }

    // `launcher` (such as `timeout 60 `) starts the program.
    ProgramRun runBounded(const std::string& launcher, const std::vector<std::string>& args,
                          const std::string& output = "> out.txt") const {
        return runWithFixedClock(KNAPSACK_BINARY, args, dir, output, launcher);
    }

    // Writes podaci.txt before the start, so a test can loop over several instance texts in one
    // directory. Tests that need the file missing, or a directory or link in its place, call run()
    // instead.
    ProgramRun runOn(const std::string& instances,
                     const std::vector<std::string>& args = {}) const {
        writeFile(dir / "podaci.txt", instances);
        return run(args);
    }
};

// Joins the fixture with one row of goldenCases: the instance text, the arguments, an optional
// parameter file, and the name that also selects the golden file.
class Golden : public Program, public testing::WithParamInterface<GoldenCase> {};

// A row with text in paramFile gets it written as run.param; the row's own arguments have to refer
// to that file for it to matter.
TEST_P(Golden, OutputIsByteExact) {
    const GoldenCase& c = GetParam();
    if (!c.paramFile.empty()) writeFile(dir / "run.param", c.paramFile);
    const ProgramRun result = runOn(c.instances, c.args);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.err);
    const fs::path golden = fs::path(GOLDEN_DIR) / (std::string(c.name) + ".txt");
    // The rewrite comes before the read, so an updating run compares the output with itself and
    // passes. Only the presence of the variable counts: UPDATE_GOLDEN=0 rewrites too. The checks
    // above do not stop the test, so look at their result before keeping a rewritten file.
    if (std::getenv("UPDATE_GOLDEN") != nullptr) writeFile(golden, result.out);
    EXPECT_EQ(readFile(golden), result.out);
}

// The row's name becomes the test's suffix, so it must be unique and made of characters that gtest
// accepts in a name.
INSTANTIATE_TEST_SUITE_P(Program, Golden, testing::ValuesIn(goldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path that cannot be followed is named on standard error; the output stays the same bytes.
TEST_F(Program, VectorPathThatCannotBeFollowedIsNamedOnStandardErrorOnly) {
    writeFile(dir / "podaci.txt", thousandItems());
    // The variable goes in through the launcher argument, in front of the command; its trailing
    // space separates it from the program's name. The options have to yield the bytes of
    // thousand_items.txt, so they must stay in step with the golden row of that name.
    const ProgramRun result =
        runWithFixedClock(KNAPSACK_BINARY, {"-P50", "-E30", "-F30", "-G30", "-H1e18"}, dir,
                          "> out.txt", "EO_VECTOR_PATH=1024 ");
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(readFile(fs::path(GOLDEN_DIR) / "thousand_items.txt"), result.out);
    const std::string notice = "EO_VECTOR_PATH=1024: not a path";
    // Only the start of the notice is fixed; the rest of its line may vary. This check must be a
    // fatal one, because err.back() below needs a non-empty text. One newline in all, and that one
    // at the end, means exactly one complete line.
    ASSERT_EQ(notice, result.err.substr(0, notice.size()));
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    EXPECT_EQ('\n', result.err.back());
}

// Splits at newlines and drops them. Blank lines in the middle are kept, while a final newline
// adds no empty entry: "a\n\nb\n" gives "a", "", "b". Empty text gives an empty vector, which is
// why callers check for that before using front() or back().
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) result.push_back(line);
    return result;
}

TEST_F(Program, InitialPopulationFollowsTheSeededStream) {
    // These repeat the items of threeItems, and the 10 below its capacity; a change there has to
    // be made here too.
    const int values[] = {60, 50, 40};
    const int weights[] = {5, 4, 6};
    eoRng replay(fixedSecond);
    std::vector<std::string> expected;
    for (int member = 0; member < 10; ++member) {
        eoBit<double> individual(3);
        int value = 0;
        int weight = 0;
        for (int gene = 0; gene < 3; ++gene) {
            // One word per gene, member after member, and a gene is set when the word lies in the
            // lower half of the 32-bit range. The replay holds only while the program draws
            // nothing before its population and keeps this order; one extra draw would shift every
            // later gene.
            individual[gene] = replay.nextWord() < 0x80000000u;
            if (individual[gene]) value += values[gene], weight += weights[gene];
        }
        // A load equal to the capacity still counts, a heavier one is worth 0. Items 2 and 3 weigh
        // 4 + 6 = 10 and give 50 + 40 = 90; items 1 and 3 weigh 11 and give 0.
        individual.setFitness(weight > 10 ? 0 : value);
        std::ostringstream os;
        os << individual;
        expected.push_back(os.str());
    }
    const auto output = lines(runOn(threeItems).out);
    ASSERT_GT(output.size(), 11u);
    EXPECT_EQ("10", output[0]);
    std::vector<std::string> printed(output.begin() + 1, output.begin() + 11);
    // Both sides are sorted as text, so the comparison is about which members were printed and how
    // often, not about the order of printing.
    std::sort(expected.begin(), expected.end());
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(expected, printed);
}

TEST_F(Program, BadInstanceFilesAreReportedWithStatusTwo) {
    struct Case {
        std::string instances;
        std::string lastLine;
    };
    // The position in a message counts instances and items from 1, and a fault in the first line
    // of an instance is placed in its header. 4294967296 is 2^32, well formed as a number but too
    // large for the signed 32-bit type.
    const Case cases[] = {
        {"3 10\n60 5\n50", "podaci.txt: instance 1, item 2: the record is cut short"},
        {"1 10\n1 1\n2 10\n1 one\n", "podaci.txt: instance 2, item 1: expected a decimal integer"},
        {"1 10\n4294967296 1\n",
         "podaci.txt: instance 1, item 1: the number is outside the signed 32-bit range"},
        {"-3 10\n", "podaci.txt: instance 1, header: negative item count -3"},
    };
    for (const Case& c : cases) {
        const ProgramRun result = runOn(c.instances, {"-E1"});
        EXPECT_EQ(2, result.status) << c.instances;
        const auto output = lines(result.out);
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(c.lastLine, output.back());
    }
    // The instance before the bad one keeps its complete output.
    const auto second = lines(runOn(cases[1].instances, {"-E1"}).out);
    // One monitor header means that the good first instance ran and that the bad second one
    // stopped before its own run began.
    EXPECT_EQ(1, std::count(second.begin(), second.end(), "Gen.\tBest \tAverage & Stdev\t"));
}

TEST_F(Program, UnopenableInstanceFileIsReportedWithStatusTwo) {
    const std::string tail =
        ". The program reads its instances from podaci.txt in the working "
        "directory.\n";
    ProgramRun result = run({});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("Cannot open podaci.txt: No such file or directory" + tail, result.out);

    // On Linux a directory can be opened for reading and fails only at the first read, yet the
    // expected message is worded like a failed open.
    fs::create_directory(dir / "podaci.txt");
    result = run({});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("Cannot open podaci.txt: Is a directory" + tail, result.out);

    fs::remove(dir / "podaci.txt");
    // The link points to its own name, so resolving it never ends and the system gives up with
    // ELOOP. The directory has to go first, since create_symlink does not replace an existing
    // entry.
    fs::create_symlink("podaci.txt", dir / "podaci.txt");
    result = run({});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("Cannot open podaci.txt: Too many levels of symbolic links" + tail, result.out);
}

// What was solved before stays printed; the message takes the place of the instance's output.
TEST_F(Program, UnreadableOrUnholdableInstanceFileIsReportedWithStatusTwo) {
    // In the program this names its own memory. The open succeeds, but nothing is mapped at
    // address 0, so the first read fails with an input/output error: a way to get a failing read
    // without a broken disk.
    fs::create_symlink("/proc/self/mem", dir / "podaci.txt");
    ProgramRun result = run({});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("podaci.txt: instance 1, header: the file cannot be read: Input/output error\n",
              result.out);
    EXPECT_EQ("", result.err);
    // Has to happen before the next writeFile, which would otherwise follow the link and write
    // into the memory of the test process itself.
    fs::remove(dir / "podaci.txt");

    // Placed in the middle so that the read-error half above still runs under the sanitizers.
    if (!addressSpaceBoundable) GTEST_SKIP() << "the sanitizers' address space cannot be bounded";
    writeFile(dir / "podaci.txt", instancesOutgrowingMemory());
    result = runBounded(withAddressSpace(32), {"-E1"});
    EXPECT_EQ(2, result.status);
    const auto output = lines(result.out);
    ASSERT_FALSE(output.empty());
    EXPECT_TRUE(isOutOfMemoryWhileReading(output.back())) << output.back();
    // Exactly one stop notice: one instance was solved to its end before a later one outgrew the
    // memory.
    EXPECT_EQ(1, std::count(output.begin(), output.end(),
                            "STOP in eoGenContinue: Reached maximum number of generations [1/1]"));
    EXPECT_EQ("", result.err);
}

TEST_F(Program, EndlessInstanceFileIsReportedAtItsFirstByte) {
    // An endless run of zero bytes without a newline. The parser has to refuse the first byte;
    // collecting a whole word or line before judging it would never end.
    fs::create_symlink("/dev/zero", dir / "podaci.txt");
    const ProgramRun result = run({});
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("podaci.txt: instance 1, header: expected a decimal integer\n", result.out);
}

TEST_F(Program, FileWithoutTheZeroBlockEndsNormally) {
    // The text stops after the last item without the closing "0 0" line, so the end of the file
    // where a header could start must count as a normal end.
    const ProgramRun result = runOn("3 10\n60 5\n50 4\n40 6\n", {"-E2"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.out.find("Reached maximum number of generations [2/2]"));
}

TEST_F(Program, UnusableOptionValuesEndTheRunWithTheirName) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The long option name is reported even when the short one was typed. In `-G-4294967297 -P0`
    // the sign is reported and not the empty population, so texts are checked before values. The
    // sign alone decides, hence -0 is refused. Three rates of 1e308 are each finite, but their sum
    // exceeds the largest double, about 1.8e308, and becomes infinite.
    const Case cases[] = {
        {{"-P0"},
         "Exception: Invalid option --velicina_populacije=0: the population needs at least one "
         "member"},
        {{"-U-0.5"},
         "Exception: Invalid option --vjerojatnost_U_krizanja=-0.5: a rate cannot be "
         "negative"},
        {{"-B-1"},
         "Exception: Invalid option --vjerojatnost_pojave_1_mutacije=-1: a rate cannot "
         "be negative"},
        {{"-V0", "-U0", "-K0"},
         "Exception: Invalid options --vjerojatnost_1_krizanja=0, --vjerojatnost_U_krizanja=0, "
         "--vjerojatnost_N_krizanja=0: the crossover rates sum to 0"},
        {{"-A0", "-B0"},
         "Exception: Invalid options --vjerojatnost_pojave_bit_mutacije=0, "
         "--vjerojatnost_pojave_1_mutacije=0: the mutation rates sum to 0"},
        {{"-V1e308", "-U1e308", "-K1e308"},
         "Exception: Invalid options --vjerojatnost_1_krizanja=1e+308, "
         "--vjerojatnost_U_krizanja=1e+308, --vjerojatnost_N_krizanja=1e+308: the crossover "
         "rates do not sum to a finite number"},
        {{"-A1e308", "-B1e308"},
         "Exception: Invalid options --vjerojatnost_pojave_bit_mutacije=1e+308, "
         "--vjerojatnost_pojave_1_mutacije=1e+308: the mutation rates do not sum to a finite "
         "number"},
        // A negative text would wrap around to a huge whole number.
        {{"-T-1"},
         "Exception: Invalid option --turnirska_selekcija=-1: the value cannot be negative"},
        {{"-P=-1e-9"},
         "Exception: Invalid option --velicina_populacije=-1e-9: the value cannot be negative"},
        {{"-N-1"}, "Exception: Invalid option --velicina_N=-1: the value cannot be negative"},
        {{"--max_generacija=-1"},
         "Exception: Invalid option --max_generacija=-1: the value cannot be negative"},
        {{"-F-0"}, "Exception: Invalid option --min_generacija=-0: the value cannot be negative"},
        {{"-G-4294967297", "-P0"},
         "Exception: Invalid option --mirnoca=-4294967297: the value cannot be negative"},
        // Numbers beyond their type would run with the default, words of non-finite numbers too.
        {{"-P4294967296"},
         "Exception: Invalid option --velicina_populacije=4294967296: the value is larger than "
         "4294967295"},
        {{"-E99999999999999999999", "-G-1"},
         "Exception: Invalid option --max_generacija=99999999999999999999: the value is larger "
         "than 4294967295"},
        {{"-V1e400"},
         "Exception: Invalid option --vjerojatnost_1_krizanja=1e400: the number lies outside the "
         "range of a double"},
        {{"--dobrota=-1e999"},
         "Exception: Invalid option --dobrota=-1e999: the number lies outside the range of a "
         "double"},
        {{"-Mnan"},
         "Exception: Invalid option --vjerojatnost_bit_mutacije=nan: the value is not a finite "
         "number"},
        {{"-D-Infinity"},
         "Exception: Invalid option --vjerojatnost_mutacije=-Infinity: the value is not a finite "
         "number"},
        // Each contestant is a draw, for every member of every generation.
        {{"-T4294967295"},
         "Exception: Invalid option --turnirska_selekcija=4294967295: a tournament has at most "
         "1000000 contestants"},
        {{"-T1000001"},
         "Exception: Invalid option --turnirska_selekcija=1000001: a tournament has at most "
         "1000000 contestants"},
    };
    for (const Case& c : cases) {
        const ProgramRun result = runOn(twoInstances, c.args);
        EXPECT_EQ(1, result.status);
        // The message comes twice because each of the two instances starts a run that checks the
        // options again; nothing else may be printed.
        EXPECT_EQ(c.message + "\n" + c.message + "\n", result.out) << c.args[0];
    }
}

// Far more than the memory of any machine; the sanitizers' allocator would rather reserve it
// lazily and fill the machine than refuse it, so it is left to the plain build.
TEST_F(Program, PopulationThatCannotBeAllocatedEndsTheRunWithItsName) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer does not refuse the allocation";
#endif
    const std::string message =
        "Exception: Invalid option --velicina_populacije=4000000000: not enough memory for the "
        "population\n";
    // 4000000000 is below the limit of 4294967295, so the value passes the range check and the
    // failure comes from the allocation itself.
    const ProgramRun result = runOn(twoInstances, {"-P4000000000"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(message + message, result.out);
    EXPECT_EQ("", result.err);
}

TEST_F(Program, UnreadableParameterFilesEndEveryRun) {
    fs::create_directory(dir / "params");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The names after @ are relative to the working directory, where `missing` does not exist and
    // `params` is a directory. /dev/zero never ends a word, so only the length limit stops the
    // reading.
    const Case cases[] = {
        {{"@missing", "-E2"}, "Could not open response file: missing"},
        {{"@params", "-E2"}, "Could not read response file: params: Is a directory"},
        {{"@/dev/zero", "-E2"},
         "Could not read response file: /dev/zero: a word is longer than 65536 bytes"},
        // Help is answered early only when the parameter file could be read.
        {{"@missing", "-h"}, "Could not open response file: missing"},
    };
    for (const Case& c : cases) {
        const ProgramRun result = runOn(twoInstances, c.args);
        EXPECT_EQ(1, result.status) << c.args[0];
        EXPECT_EQ("Exception: " + c.message + "\nException: " + c.message + "\n", result.out);
        EXPECT_EQ("", result.err);
    }
}

// A source that gives its words to one reader only (a FIFO, a pipe) still configures every
// instance alike; a run that blocks or loses its words is stopped by the bound.
TEST_F(Program, ParameterFileThatCanBeReadOnceReachesEveryRun) {
    const std::string words = "-E2 -P3\n";
    const std::string expected = runOn(twoInstances, {"-E2", "-P3"}).out;
    const std::string bounded = "timeout 30 ";

    const fs::path fifo = dir / "words.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opening a FIFO for writing blocks until a reader opens it, so this needs its own thread:
    // done here in line, it would wait for a program not yet started.
    std::thread writer([&] {
        const int end = open(fifo.c_str(), O_WRONLY);
        EXPECT_EQ(static_cast<ssize_t>(words.size()), write(end, words.data(), words.size()));
        close(end);
    });
    const ProgramRun fromFifo = runBounded(bounded, {"@words.fifo"});
    // Lets the writer go even if the program never opened the FIFO.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The non-blocking read end above opens at once, even without a writer. It must stay open
    // until the thread is joined, or a late write could find no reader and raise SIGPIPE in the
    // test process.
    writer.join();
    close(unblock);
    EXPECT_EQ(1, fromFifo.status);
    EXPECT_EQ(expected, fromFifo.out);

    for (const std::string& source : {std::string("/dev/fd/"), std::string("/dev/stdin")}) {
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        ASSERT_LT(ends[0], 10) << "the shell names single-digit descriptors only";
        // The 8 bytes fit into the pipe's buffer, so the write returns before any reader exists.
        // Closing the write end afterwards is what lets the program see the end of the words.
        ASSERT_EQ(static_cast<ssize_t>(words.size()), write(ends[1], words.data(), words.size()));
        close(ends[1]);
        const std::string descriptor = std::to_string(ends[0]);
        const std::string word = source == "/dev/stdin" ? "@/dev/stdin" : "@/dev/fd/" + descriptor;
        // The redirection also puts the read end on standard input, so the same command serves
        // both spellings; under /dev/fd the program uses the descriptor it inherited.
        const ProgramRun fromPipe = runBounded(bounded, {word}, "> out.txt 0<&" + descriptor);
        close(ends[0]);
        EXPECT_EQ(1, fromPipe.status) << word;
        EXPECT_EQ(expected, fromPipe.out) << word;
    }
}

// What the conversions document stays read so: a number's leading part, the smallest double as
// 0; the largest tournament runs like any other.
TEST_F(Program, DocumentedReadingsAndTheLargestTournamentRun) {
    struct Case {
        std::vector<std::string> args;
        std::string stop;
    };
    // The limit printed in the stop notice shows what was read: -E2abc must give [2/2]. The
    // largest tournament is paired with two members and one generation, about two million draws,
    // to keep the run short.
    const Case cases[] = {
        {{"-E2abc"}, "STOP in eoGenContinue: Reached maximum number of generations [2/2]"},
        {{"-E3", "-P1e9"}, "STOP in eoGenContinue: Reached maximum number of generations [3/3]"},
        {{"-E2", "-C1e-400", "-H5.5e9x"},
         "STOP in eoGenContinue: Reached maximum number of generations [2/2]"},
        {{"-T1000000", "-P2", "-E1"},
         "STOP in eoGenContinue: Reached maximum number of generations [1/1]"},
    };
    for (const Case& c : cases) {
        const ProgramRun result = runOn(threeItems, c.args);
        EXPECT_EQ(1, result.status) << c.args[0];
        const auto output = lines(result.out);
        EXPECT_EQ(1, std::count(output.begin(), output.end(), c.stop)) << c.args[0];
    }
    // 1e9 reads as a population of one.
    EXPECT_EQ("1", lines(runOn(threeItems, {"-E1", "-P1e9"}).out).front());
}

TEST_F(Program, UnreadableValuesKeepTheDefaultAndHelpComesBeforeAnyCheck) {
    const std::string defaults = readFile(fs::path(GOLDEN_DIR) / "defaults.txt");
    // None of these words holds a readable whole number. A minus sign without a digit after it, as
    // in -T-x, is therefore not refused as negative, unlike -T-1, and the output equals that of a
    // run with defaults.
    for (const char* word : {"-T-", "-T-x", "--velicina_populacije=-.5", "-E+-1"})
        EXPECT_EQ(defaults, runOn(threeItems, {word}).out) << word;
    const std::string help = readFile(fs::path(GOLDEN_DIR) / "help.txt");
    // The negative size and the overflowing rates would each end a run, yet -h wins over both.
    EXPECT_EQ(help, runOn(threeItems, {"-T-1", "-V1e308", "-U1e308", "-h"}).out);
}

TEST_F(Program, HelpAndOptionProblemsNeedNoInstanceFile) {
    const std::string help = readFile(fs::path(GOLDEN_DIR) / "help.txt");
    const std::string unknown = readFile(fs::path(GOLDEN_DIR) / "unknown_option.txt");
    struct Case {
        const char* file;  // what podaci.txt is
        std::vector<std::string> args;
        std::string out;
    };
    // Help and the unknown-option text are expected once, not per instance. A lone `-` adds its
    // own line in front of the help.
    const Case cases[] = {
        {"missing", {"-h"}, help},
        {"missing", {"--foo=1"}, unknown},
        {"missing", {"-E2", "-"}, "Missing parameter\n" + help},
        {"empty", {"-h"}, help},
        {"empty", {"--foo=1"}, unknown},
        {"malformed", {"-h"}, help},
        {"directory", {"--foo=1"}, unknown},
    };
    for (const Case& c : cases) {
        // remove_all accepts a file, a directory or nothing at all, so the cases can come in any
        // order and "missing" needs no step of its own.
        fs::remove_all(dir / "podaci.txt");
        if (c.file == std::string("empty")) writeFile(dir / "podaci.txt", "");
        if (c.file == std::string("malformed")) writeFile(dir / "podaci.txt", "x");
        if (c.file == std::string("directory")) fs::create_directory(dir / "podaci.txt");
        const ProgramRun result = run(c.args);
        EXPECT_EQ(1, result.status) << c.file << ' ' << c.args[0];
        EXPECT_EQ(c.out, result.out) << c.file << ' ' << c.args[0];
        EXPECT_EQ("", result.err);
    }
}

// The early look at the command line writes nothing that the runs write again.
TEST_F(Program, WarningsOfARunAreWrittenOncePerInstance) {
    // --help=0 names the help option but turns it off, so the runs go ahead, while the lone `-`
    // causes the warning. Two instances make two warnings; a third would come from the early look.
    const ProgramRun result = runOn(twoInstances, {"-E1", "--help=0", "-"});
    EXPECT_EQ(1, result.status);
    const auto output = lines(result.out);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ("Missing parameter", output[0]);
    EXPECT_EQ(2, std::count(output.begin(), output.end(), "Missing parameter"));
}

TEST_F(Program, LostOutputIsReportedWithStatusThree) {
    // A pipe whose reader has gone, with SIGPIPE ignored as the program inherits it.
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    close(ends[0]);
    // dup2 silently closes whatever its target descriptor refers to, so 9 has to be free
    // beforehand. The copy it makes is inherited by the shell and the program.
    ASSERT_EQ(-1, fcntl(9, F_GETFD)) << "descriptor 9, the one the shell can name, is taken";
    ASSERT_EQ(9, dup2(ends[1], 9));
    close(ends[1]);
    // An ignored signal stays ignored across exec, so the write fails with EPIPE and the program
    // can report it; with the default action the signal would kill it before it could exit with 3.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    struct Case {
        std::string output;
        std::vector<std::string> args;
        std::string reason;
    };
    // /dev/full refuses each write as a full disk would, `>&-` starts the program without a
    // standard output, and `>&9` leads to the pipe without a reader.
    const Case cases[] = {
        {"> /dev/full", {}, "No space left on device"},
        {"> /dev/full", {"-h"}, "No space left on device"},
        {">&-", {}, "Bad file descriptor"},
        {">&9", {"-P200"}, "Broken pipe"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "podaci.txt", twoInstances);
        const ProgramRun result = run(c.args, c.output);
        EXPECT_EQ(3, result.status) << c.output;
        EXPECT_EQ("knapsack: cannot write the output: " + c.reason + "\n", result.err);
    }
    // Help that a parameter file read from a pipe asks for is answered like any other.
    int words[2];
    ASSERT_EQ(0, pipe(words));
    ASSERT_EQ(3, write(words[1], "-h\n", 3));
    close(words[1]);
    // The descriptor is named by path and not by a shell redirection, so it may have more than one
    // digit here.
    const ProgramRun help = run({"@/dev/fd/" + std::to_string(words[0])}, "> /dev/full");
    close(words[0]);
    EXPECT_EQ(3, help.status);
    EXPECT_EQ("knapsack: cannot write the output: No space left on device\n", help.err);
    // Signal handling and descriptors belong to the whole test process; leaving them changed would
    // affect later tests and make the check on descriptor 9 fail when this one is repeated.
    std::signal(SIGPIPE, previous);
    close(9);
}

TEST_F(Program, LargeInstanceRunsLikeASmallOne) {
    constexpr int items = 5000;
    std::ostringstream instance;
    long long totalValue = 0;
    instance << items << ' ' << 1250000 << '\n';
    for (int i = 0; i < items; ++i) {
        // Spreads values and weights over 1 to 1000 without a random source: item 1 gets 920 and
        // 730. Both multipliers share no factor with 1000, so 5000 items hit each number five
        // times and weigh 2502500 in all, about twice the capacity. The products stay within int
        // here; the weight's would overflow beyond some 20500 items.
        const int value = 1 + (i * 7919) % 1000;
        totalValue += value;
        instance << value << ' ' << 1 + (i * 104729) % 1000 << '\n';
    }
    instance << "0 0\n";
    const ProgramRun result = runOn(instance.str(), {"-P6", "-E3", "-H1e18"});
    EXPECT_EQ(1, result.status);
    const auto output = lines(result.out);
    ASSERT_FALSE(output.empty());
    // Counted from the end, because the number of lines before the closing block depends on the
    // run; a line added to that block moves both this index and the one below.
    EXPECT_EQ("STOP in eoGenContinue: Reached maximum number of generations [3/3]",
              output[output.size() - 8]);
    // A printed member starts with its fitness and its number of genes, which is enough to check
    // here without parsing 5000 genes.
    std::istringstream best(output[output.size() - 6]);
    double fitness = -1;
    unsigned long genes = 0;
    best >> fitness >> genes;
    EXPECT_EQ(static_cast<unsigned long>(items), genes);
    // The exact result is random, so only its bounds are checked: nothing below 0, and no more
    // than all items together are worth, here 2502500.
    EXPECT_GE(fitness, 0.0);
    EXPECT_LE(fitness, static_cast<double>(totalValue));
}

}  // namespace
