/*
 * Feeds text through string streams to InstanceFile and checks the status, the numbers stored and
 * the wording of problem(). Each readNext call takes one block, a count and a capacity followed by
 * value and weight pairs, so the tests call it repeatedly on one reader to walk through a text.
 * Without arguments it fills the globals itemTable, itemCount and capacity; given a vector and a
 * 64-bit capacity it fills those instead. The fixture puts the global table back after each test,
 * so that a table grown or overwritten in one does not reach the next.
 */
#include "app/instanceFile.h"

#include <gtest/gtest.h>

#include <ios>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "app/knapsackProblem.h"

namespace {

// Only the table is saved and restored. itemCount and capacity keep what the last read left in
// them, so a test has to read an instance before it relies on either.
class InstanceFileReading : public testing::Test {
  protected:
    void SetUp() override { saved = itemTable; }
    void TearDown() override { itemTable = saved; }
    std::vector<KnapsackItem> saved;
};

TEST_F(InstanceFileReading, ReadsBlocksUntilTheZeroBlock) {
    // Line ends carry no meaning here: the third item is 40 6, split over two lines. The second
    // block has capacity -7 and the items -1 2 and 3 4, with a plus sign accepted. The block 0 99
    // ends the reading, so 5 5 is never taken as a header.
    std::istringstream text("3 10\n60 5\n50 4 40\n6\n2 -7 -1 +2 3 4\n0 99\n5 5\n");
    InstanceFile file(text);
    ASSERT_EQ(InstanceFile::Status::instance, file.readNext());
    EXPECT_EQ(3u, itemCount);
    EXPECT_EQ(10, capacity);
    EXPECT_EQ(40, itemTable[2].value);
    EXPECT_EQ(6, itemTable[2].weight);
    ASSERT_EQ(InstanceFile::Status::instance, file.readNext());
    EXPECT_EQ(2u, itemCount);
    EXPECT_EQ(-7, capacity);
    EXPECT_EQ(-1, itemTable[0].value);
    EXPECT_EQ(2, itemTable[0].weight);
    EXPECT_EQ(40, itemTable[2].value);  // the first instance's surplus item stays
    EXPECT_EQ(InstanceFile::Status::end, file.readNext());
    // Instances of 3 and 2 items leave the table at 100 entries: they overwrite it from the front
    // and do not cut it to their count.
    EXPECT_EQ(100u, itemTable.size());
}

TEST_F(InstanceFileReading, EveryBlankSeparatesNumbers) {
    for (const std::string blank : {" ", "\t", "\n", "\r\n", "\r", "\v", "\f"}) {
        std::istringstream is("2" + blank + "5" + blank + "1" + blank + "-2" + blank + "3" + blank +
                              "4" + blank + "0" + blank + "0" + blank);
        InstanceFile file(is);
        ASSERT_EQ(InstanceFile::Status::instance, file.readNext()) << file.problem();
        EXPECT_EQ(2u, itemCount);
        EXPECT_EQ(5, capacity);
        EXPECT_EQ(-2, itemTable[0].weight);
        EXPECT_EQ(4, itemTable[1].weight);
        EXPECT_EQ(InstanceFile::Status::end, file.readNext()) << file.problem();
    }
}

TEST_F(InstanceFileReading, EndOfInputAtABlockBoundaryEndsLikeAZeroBlock) {
    for (const char* text : {"", "  \n", "1 5\n2 3\n"}) {
        std::istringstream is(text);
        InstanceFile file(is);
        InstanceFile::Status status = file.readNext();
        // Only the third text holds an instance, so only it needs a second read to reach the end;
        // the other two end at the first.
        if (status == InstanceFile::Status::instance) status = file.readNext();
        EXPECT_EQ(InstanceFile::Status::end, status) << text;
    }
}

TEST_F(InstanceFileReading, MalformedInputNamesTheInstanceAndItem) {
    struct Case {
        std::string text;
        std::string problem;
    };
    // The last two cases pin a limit on length, not on value: 4096 zeros and a 1 make 4097 digits,
    // and so do the zeros after the minus sign. Both are reported as out of range although they
    // would evaluate to 1 and 0.
    const Case cases[] = {
        {"3", "instance 1, header: the record is cut short"},
        {"1 1 1 1\n2 5\n1 1\n", "instance 2, item 2: the record is cut short"},
        {"2 5\n1 1\n3", "instance 1, item 2: the record is cut short"},
        {"2 5\n1 x1\n", "instance 1, item 1: expected a decimal integer"},
        {"2 5\n1 1.5\n", "instance 1, item 1: expected a decimal integer"},
        {"2 5\n- 1\n", "instance 1, item 1: expected a decimal integer"},
        {"abc 5", "instance 1, header: expected a decimal integer"},
        {"1 2147483648\n1 1\n",
         "instance 1, header: the number is outside the signed 32-bit range"},
        {"1 5\n-2147483649 1\n",
         "instance 1, item 1: the number is outside the signed 32-bit range"},
        {"1 5\n99999999999999999999999999 1\n",
         "instance 1, item 1: the number is outside the signed 32-bit range"},
        {"-1 5\n", "instance 1, header: negative item count -1"},
        {"1 5\n" + std::string(4096, '0') + "1 1\n",
         "instance 1, item 1: the number is outside the signed 32-bit range"},
        {"1 5\n-" + std::string(4097, '0') + " 1\n",
         "instance 1, item 1: the number is outside the signed 32-bit range"},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.text);
        InstanceFile file(is);
        InstanceFile::Status status = file.readNext();
        // Needed for the text whose first instance, 1 1 with item 1 1, is complete; its error lies
        // in the second block.
        if (status == InstanceFile::Status::instance) status = file.readNext();
        ASSERT_EQ(InstanceFile::Status::malformed, status) << c.text;
        // podaci.txt is the name that problem() puts in front when the constructor is given none.
        EXPECT_EQ("podaci.txt: " + c.problem, file.problem()) << c.text;
    }
}

TEST_F(InstanceFileReading, StopsAtTheFirstByteThatCannotContinueANumber) {
    // The explicit length of 6 keeps the zero byte after the 7, where a plain literal would end
    // the string.
    const std::string cases[] = {std::string("1 5\n7\0", 6) + std::string(100000, '\0'),
                                 "1 5\n" + std::string(5000, '0') + "x", std::string(100000, 'x')};
    for (const std::string& text : cases) {
        std::istringstream is(text);
        InstanceFile file(is);
        EXPECT_EQ(InstanceFile::Status::malformed, file.readNext());
        // The header takes 4 bytes and a number at most 4096 digits, 4100 together, so the bound
        // leaves 4 bytes to spare. Reading on through the 100000 filler bytes would exceed it.
        EXPECT_LE(is.tellg(), 4104) << file.problem();
    }
}

TEST_F(InstanceFileReading, ExtremesOfTheRangeAreAccepted) {
    // The weight has 4086 zeros and 10 further digits, exactly the 4096 allowed; the minus sign
    // does not count towards them.
    std::istringstream is("1 -2147483648\n2147483647 -" + std::string(4086, '0') + "2147483648\n");
    InstanceFile file(is);
    ASSERT_EQ(InstanceFile::Status::instance, file.readNext());
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    EXPECT_EQ(-2147483647 - 1, capacity);
    EXPECT_EQ(2147483647, itemTable[0].value);
    EXPECT_EQ(-2147483647 - 1, itemTable[0].weight);
}

TEST_F(InstanceFileReading, TheWideRangeReachesTwoToThe62ApartFromTheGlobals) {
    const std::vector<KnapsackItem> before = itemTable;
    // 4611686018427387904 is 2^62, accepted with either sign; the second instance's value is one
    // more and must be refused.
    std::istringstream is(
        "2 4611686018427387904\n-4611686018427387904 7\n1 -2\n"
        "1 1\n4611686018427387905 1\n");
    InstanceFile file(is, "wide.txt", InstanceFile::wideRange);
    std::vector<WideItem> items;
    std::int64_t room = 0;
    ASSERT_EQ(InstanceFile::Status::instance, file.readNext(items, room));
    EXPECT_EQ(std::int64_t{1} << 62, room);
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(-(std::int64_t{1} << 62), items[0].value);
    EXPECT_EQ(-2, items[1].weight);
    EXPECT_EQ(InstanceFile::Status::malformed, file.readNext(items, room));
    EXPECT_EQ("wide.txt: instance 2, item 1: the number is outside the range from -2^62 to 2^62",
              file.problem());
    EXPECT_EQ(before.size(), itemTable.size()) << "the program's table is not touched";
}

TEST_F(InstanceFileReading, GrowsTheTableOnlyWithWhatIsRead) {
    // The header promises 2000000000 items but two follow. The table must still have 100 entries
    // afterwards, so room may not be reserved from the count alone.
    std::istringstream huge("2000000000 5\n1 1\n2 2\n");
    InstanceFile truncated(huge);
    EXPECT_EQ(InstanceFile::Status::malformed, truncated.readNext());
    EXPECT_EQ(100u, itemTable.size());

    std::ostringstream big;
    big << "150 1000\n";
    // Item i has value i and weight 1, so entry 149 shows that the items past the first 100 were
    // stored in order.
    for (int i = 0; i < 150; ++i) big << i << ' ' << 1 << '\n';
    std::istringstream is(big.str());
    InstanceFile file(is);
    ASSERT_EQ(InstanceFile::Status::instance, file.readNext());
    EXPECT_EQ(150u, itemCount);
    ASSERT_EQ(150u, itemTable.size());
    EXPECT_EQ(149, itemTable[149].value);
}

// Serves `text`, then fails as a file stream does when a read fails (or memory runs out): by
// throwing from the buffer, which the reader reads directly.
template <class Failure>
class FailingBuffer : public std::stringbuf {
  public:
    explicit FailingBuffer(const std::string& text) : std::stringbuf(text) {}

  protected:
    // Called once the buffered characters are used up, so the whole text is delivered first and
    // the exception replaces the end of input.
    int_type underflow() override {
        const int_type c = std::stringbuf::underflow();
        if (c == traits_type::eof()) throw Failure();
        return c;
    }
};

struct ReadFailure : std::ios_base::failure {
    // FailingBuffer throws Failure(), so the type needs a constructor without arguments. The
    // expected message carries the text of the error code, not the word read.
    ReadFailure() : std::ios_base::failure("read", std::make_error_code(std::errc::io_error)) {}
};

TEST_F(InstanceFileReading, ReadFailureAndExhaustedMemoryEndTheReadingAfterTheInstancesBefore) {
    // The text stops right after the 7, the value of the second instance's second item. The reader
    // must ask for another byte to know whether the number goes on, and that request throws.
    const std::string text = "1 5\n2 3\n2 9\n4 4\n7";
    FailingBuffer<ReadFailure> unreadable(text);
    FailingBuffer<std::bad_alloc> exhausted(text);
    const std::pair<std::streambuf*, std::string> cases[] = {
        {&unreadable, "instance 2, item 2: the file cannot be read: Input/output error"},
        {&exhausted, "instance 2, item 2: not enough memory for the items"},
    };
    for (const auto& [buffer, problem] : cases) {
        std::istream is(buffer);
        InstanceFile file(is);
        ASSERT_EQ(InstanceFile::Status::instance, file.readNext());
        EXPECT_EQ(2, itemTable[0].value);
        EXPECT_EQ(InstanceFile::Status::malformed, file.readNext());
        EXPECT_EQ("podaci.txt: " + problem, file.problem());
    }
}

}  // namespace
