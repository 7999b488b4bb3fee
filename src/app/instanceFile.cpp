#include "app/instanceFile.h"

#include <cstddef>
#include <cstdint>
#include <ios>
#include <limits>
#include <new>

#include "app/knapsackProblem.h"

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr long long int32Min = std::numeric_limits<std::int32_t>::min();
constexpr long long int32Max = std::numeric_limits<std::int32_t>::max();
// Leading zeros count too, so no token makes the reader scan without end.
constexpr std::size_t maxDigits = 4096;

}  // namespace

// One token, scanned byte by byte: nothing is buffered beyond the current character.
InstanceFile::Token InstanceFile::readNumber(long long& value) {
    std::streambuf& in = *input.rdbuf();
    int c = in.sgetc();
    while (c != std::char_traits<char>::eof() && isBlank(c)) c = in.snextc();
    if (c == std::char_traits<char>::eof()) return Token::none;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = in.snextc();
    }
    // Reported at the first byte that cannot continue the number: the rest of an endless token
    // is never read.
    std::size_t digits = 0;
    bool inRange = true;
    long long magnitude = 0;
    for (; c != std::char_traits<char>::eof() && !isBlank(c); c = in.snextc()) {
        if (c < '0' || c > '9') return Token::notDecimal;
        if (++digits > maxDigits) return Token::outOfRange;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int32Max + 1) {
            inRange = false;
            magnitude = int32Max + 1;
        }
    }
    if (digits == 0) return Token::notDecimal;
    value = negative ? -magnitude : magnitude;
    if (!inRange || value < int32Min || value > int32Max) return Token::outOfRange;
    return Token::number;
}

InstanceFile::Status InstanceFile::fail(long long item, const std::string& what) {
    const std::string where = item == 0 ? "header" : "item " + std::to_string(item);
    problem_ = name + ": instance " + std::to_string(instanceNumber) + ", " + where + ": " + what;
    return Status::malformed;
}

bool InstanceFile::readField(long long& value, long long item, bool endAllowed, bool& ended) {
    switch (readNumber(value)) {
        case Token::number:
            return true;
        case Token::none:
            if (endAllowed) {
                ended = true;
                return false;
            }
            fail(item, "the record is cut short");
            return false;
        case Token::notDecimal:
            fail(item, "expected a decimal integer");
            return false;
        case Token::outOfRange:
            fail(item, "the number is outside the signed 32-bit range");
            return false;
    }
    return false;
}

// The stream buffer is read directly, so its failure arrives as the exception it throws rather
// than as a stream state.
InstanceFile::Status InstanceFile::readNext() {
    ++instanceNumber;
    itemBeingRead = 0;
    try {
        return readBlock();
    } catch (const std::ios_base::failure& e) {
        return fail(itemBeingRead, "the file cannot be read: " + e.code().message());
    } catch (const std::bad_alloc&) {
        return fail(itemBeingRead, "not enough memory for the items");
    }
}

InstanceFile::Status InstanceFile::readBlock() {
    bool ended = false;
    long long count = 0;
    long long capacityRead = 0;
    if (!readField(count, 0, true, ended)) return ended ? Status::end : Status::malformed;
    if (!readField(capacityRead, 0, false, ended)) return Status::malformed;
    if (count < 0) return fail(0, "negative item count " + std::to_string(count));
    if (count == 0) return Status::end;

    // The table grows with what is actually read, never with what the header announces.
    for (long long i = 0; i < count; ++i) {
        itemBeingRead = i + 1;
        long long value = 0;
        long long weight = 0;
        if (!readField(value, i + 1, false, ended) || !readField(weight, i + 1, false, ended))
            return Status::malformed;
        if (static_cast<std::size_t>(i) == itemTable.size()) itemTable.emplace_back();
        itemTable[i] = {static_cast<std::int32_t>(value), static_cast<std::int32_t>(weight)};
    }
    itemCount = static_cast<std::uint32_t>(count);
    capacity = static_cast<std::int32_t>(capacityRead);
    return Status::instance;
}
