/*
 * Reads a text file of problems one at a time, checking each count against its limit before making
 * room for the data. The first call for a problem also reads the header; each call then fills read
 * with one problem or reports the end or a malformed file. All numbers come through one token
 * reader that accepts decimal digits only. A failure is remembered with its reason, and every
 * later call reports the file as malformed without reading on.
 */
#include "lab/mkpFile.h"

#include <cctype>
#include <limits>
#include <string>

namespace {

constexpr std::size_t longestToken = 32;

enum class Token { number, none, bad, tooLarge };

// One blank-separated token read byte by byte: an endless token stops at `longestToken`.
Token readToken(std::istream& input, std::int64_t& value) {
    // Reading the buffer directly leaves the stream's own state flags untouched, so the end shows
    // only as the eof value.
    std::streambuf& in = *input.rdbuf();
    int c = in.sgetc();
    while (c != std::char_traits<char>::eof() && std::isspace(c)) c = in.snextc();
    if (c == std::char_traits<char>::eof()) return Token::none;
    std::size_t digits = 0;
    value = 0;
    for (; c != std::char_traits<char>::eof() && !std::isspace(c); c = in.snextc()) {
        if (c < '0' || c > '9') return Token::bad;
        // Leading zeros never raise the value, so the digit count is what stops an endless run of
        // them: 32 zeros read as 0, a 33rd is refused.
        if (++digits > longestToken) return Token::tooLarge;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return Token::tooLarge;
    }
    return Token::number;
}

}  // namespace

MkpFile::Status MkpFile::fail(const std::string& what) {
    failed = true;
    why = name + ": " +
          (problemIndex == 0 ? std::string("header") : "problem " + std::to_string(problemIndex)) +
          ": " + what;
    return Status::malformed;
}

bool MkpFile::number(std::int64_t& value, const char* what) {
    switch (readToken(input, value)) {
        case Token::number:
            return true;
        case Token::none:
            fail(std::string("the file ends before ") + what);
            return false;
        case Token::bad:
            fail(std::string(what) + " is not a non-negative decimal integer");
            return false;
        case Token::tooLarge:
            fail(std::string(what) + " is 2^31 or more");
            return false;
    }
    return false;
}

bool MkpFile::readHeader() {
    if (!number(announced, "the count of problems")) return false;
    if (announced > mostProblems) {
        fail("more than " + std::to_string(mostProblems) + " problems announced");
        return false;
    }
    return true;
}

bool MkpFile::readProblem() {
    std::int64_t n = 0, m = 0;
    if (!number(n, "the item count") || !number(m, "the constraint count") ||
        !number(read.statedOptimum, "the stated optimum"))
        return false;
    if (n < 1 || n > mostItems) {
        fail("the item count lies between 1 and " + std::to_string(mostItems));
        return false;
    }
    if (m < 1 || m > mostConstraints) {
        fail("the constraint count lies between 1 and " + std::to_string(mostConstraints));
        return false;
    }
    // Checked before the tables are allocated, so the counts alone cannot make a short file claim
    // a huge amount of memory.
    if (n * m > mostWeights) {
        fail("more than " + std::to_string(mostWeights) + " weights");
        return false;
    }
    // The previous problem is overwritten from here on, so its data has to be used before the next
    // call; after a failure the tables may be partly filled.
    read.values.assign(n, 0);
    read.weights.assign(m, std::vector<std::int64_t>(n, 0));
    read.capacities.assign(m, 0);
    for (auto& value : read.values)
        if (!number(value, "a value")) return false;
    for (auto& row : read.weights)
        for (auto& weight : row)
            if (!number(weight, "a weight")) return false;
    for (auto& capacity : read.capacities)
        if (!number(capacity, "a capacity")) return false;
    return true;
}

MkpFile::Status MkpFile::readNext() {
    if (failed) return Status::malformed;
    if (!started) {
        started = true;
        if (!readHeader()) return Status::malformed;
    }
    if (problemIndex == announced) {
        std::int64_t extra = 0;
        if (readToken(input, extra) != Token::none)
            return fail("more follows the " + std::to_string(announced) + " problems announced");
        return Status::end;
    }
    // Raised before the reading, so that a failure names this problem, counted from 1; index 0
    // stands for the header.
    ++problemIndex;
    if (!readProblem()) return Status::malformed;
    return Status::problem;
}
