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
        // Past the range's end the magnitude stops growing, so no range can overflow it.
        const int digit = c - '0';
        if (magnitude > (range.highest + 1 - digit) / 10) inRange = false;
        if (inRange) magnitude = magnitude * 10 + digit;
    }
    if (digits == 0) return Token::notDecimal;
    value = negative ? -magnitude : magnitude;
    if (!inRange || value < range.lowest || value > range.highest) return Token::outOfRange;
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
            fail(item, std::string("the number is outside ") + range.name);
            return false;
    }
    return false;
}

// The stream buffer is read directly, so its failure arrives as the exception it throws rather
// than as a stream state.
template <class Store>
InstanceFile::Status InstanceFile::readBlock(const Store& store, long long& count,
                                             long long& capacityRead) {
    ++instanceNumber;
    itemBeingRead = 0;
    try {
        bool ended = false;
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
            store(static_cast<std::size_t>(i), value, weight);
        }
        return Status::instance;
    } catch (const std::ios_base::failure& e) {
        return fail(itemBeingRead, "the file cannot be read: " + e.code().message());
    } catch (const std::bad_alloc&) {
        return fail(itemBeingRead, "not enough memory for the items");
    }
}

InstanceFile::Status InstanceFile::readNext() {
    long long count = 0;
    long long capacityRead = 0;
    const Status status = readBlock(
        [](std::size_t i, long long value, long long weight) {
            if (i == itemTable.size()) itemTable.emplace_back();
            itemTable[i] = {static_cast<std::int32_t>(value), static_cast<std::int32_t>(weight)};
        },
        count, capacityRead);
    if (status != Status::instance) return status;
    itemCount = static_cast<std::uint32_t>(count);
    capacity = static_cast<std::int32_t>(capacityRead);
    return status;
}

InstanceFile::Status InstanceFile::readNext(std::vector<WideItem>& items,
                                            std::int64_t& capacityRead) {
    items.clear();
    long long count = 0;
    long long capacityText = 0;
    const Status status = readBlock(
        [&](std::size_t, long long value, long long weight) {
            items.push_back({value, weight});
        },
        count, capacityText);
    capacityRead = capacityText;
    return status;
}
