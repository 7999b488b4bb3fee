/*
 * Compares operations on packed bits, both whole vector<bool> objects and single 64-bit words,
 * with simple loops that handle one bit at a time. Expected results are worked out before the
 * operation runs, since several operations change their arguments. Some vectors are made longer
 * and then shrunk, which can leave set bits in the storage past the end that must not affect the
 * result. Sizes just below, at and above multiples of 64 exercise partly filled last words.
 */
#include "core/bitWords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "random/eoRng.h"

namespace {

using Bits = std::vector<bool>;

Bits randomBits(eoRng& generator, std::size_t size) {
    Bits bits(size);
    for (std::size_t i = 0; i < size; ++i) bits[i] = generator.chance(0.5);
    return bits;
}

// Sizes and ranges around the word boundaries, where the masks can go wrong.
const std::size_t sizes[] = {0, 1, 63, 64, 65, 127, 128, 130, 200};

TEST(BitWords, SetBitsMatchAGeneByGeneScan) {
    eoRng generator(3);
    for (std::size_t size : sizes) {
        Bits bits = randomBits(generator, size + 70);
        bits.resize(size);  // stale bits past the end must stay invisible
        // A limit past the end is cut to the size: with size 64 and limit 69, the positions
        // visited must lie in 0 to 63.
        for (std::size_t limit : {size, size / 2, size + 5}) {
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < std::min(limit, size); ++i)
                if (bits[i]) expected.push_back(i);
            // Compared element by element with the expected list, so visits have to come in
            // ascending order and without repeats.
            std::vector<std::size_t> visited;
            bitWords::forEachSetBit(bits, limit, [&](std::size_t i) { visited.push_back(i); });
            EXPECT_EQ(expected, visited) << size << " / " << limit;
        }
    }
}

TEST(BitWords, PrefixComparisonAndRangeSwapMatchGeneByGeneWork) {
    eoRng generator(4);
    for (std::size_t size : sizes) {
        // Steps of 13 and 17 put the range ends at many offsets within a word without trying every
        // pair. Starting to at from includes the empty range.
        for (std::size_t from = 0; from <= size; from += 13) {
            for (std::size_t to = from; to <= size; to += 17) {
                Bits a = randomBits(generator, size);
                Bits b = a;
                // Makes the last bit of the prefix the sole difference. With from 13 and to 30,
                // bit 29 is flipped, so the first 30 bits differ and the first 29 agree. An empty
                // range flips nothing and the prefixes stay equal.
                if (to > from) b[to - 1] = !b[to - 1];
                EXPECT_EQ(to <= from, bitWords::equalPrefix(a, b, to));
                EXPECT_TRUE(bitWords::equalPrefix(a, b, to - (to > from)));

                // A new random b can differ from a anywhere, so comparing the whole vectors below
                // also shows that bits outside the half-open range [from, to) stay put.
                b = randomBits(generator, size);
                Bits expectedA = a;
                Bits expectedB = b;
                for (std::size_t i = from; i < to; ++i) {
                    expectedA[i] = b[i];
                    expectedB[i] = a[i];
                }
                // Has to be taken before swapRange changes a. The return value tells whether some
                // pair in the range differed, so it is false for an empty range.
                const bool anyDiffered = expectedA != a;
                EXPECT_EQ(anyDiffered, bitWords::swapRange(a, b, from, to));
                EXPECT_EQ(expectedA, a) << size << ' ' << from << ' ' << to;
                EXPECT_EQ(expectedB, b) << size << ' ' << from << ' ' << to;
            }
        }
    }
}

// Bit i of the result is the exclusive or of bits 0 to i. For 0b101 the running parity is 1, 1, 0
// and then stays 0, which gives 0b011.
TEST(BitWords, PrefixParityIsTheParityOfEachBitAndThoseBelow) {
    using bitWords::Word;
    eoRng generator(8);
    std::vector<Word> words = {0, 1, Word(1) << 63, ~Word(0), 0b101, 0x8000000000000001u};
    for (int k = 0; k < 200; ++k)
        words.push_back(Word(generator.nextWord()) << 32 | generator.nextWord());
    for (const Word word : words) {
        Word expected = 0;
        bool parity = false;
        for (std::size_t i = 0; i < bitWords::wordBits; ++i) {
            parity ^= ((word >> i) & 1) != 0;
            expected |= Word(parity) << i;
        }
        EXPECT_EQ(expected, bitWords::prefixParity(word)) << std::hex << word;
    }
}

// Bit k of the source goes to the mask's k-th set bit, counted from 0 at the bottom. For 0b1011 on
// 0xF0F0 the low four bits land on positions 4 to 7 and give 0xB0. Source bits beyond the mask's
// count are dropped: 0xABCD on a mask of two bits uses its lowest two, 01, and gives 1.
TEST(BitWords, DepositPlacesTheLowBitsOnTheMasksBitsInOrder) {
    using bitWords::Word;
    eoRng generator(9);
    const auto randomWord = [&] { return Word(generator.nextWord()) << 32 | generator.nextWord(); };
    std::vector<std::pair<Word, Word>> cases = {{0, 0},
                                                {~Word(0), 0},
                                                {~Word(0), ~Word(0)},
                                                {0b10, 0b1010},
                                                {1, Word(1) << 63},
                                                {0b1011, 0xF0F0},
                                                {Word(1) << 40, ~Word(0)},
                                                {0xABCD, 0x8000000000000001u}};
    for (int k = 0; k < 200; ++k) cases.emplace_back(randomWord(), randomWord());
    for (const auto& [bits, mask] : cases) {
        Word expected = 0;
        std::size_t taken = 0;
        // taken advances on set mask bits alone, so it is at most 63 when used as a shift and
        // stays below the word width.
        for (std::size_t i = 0; i < bitWords::wordBits; ++i)
            if ((mask >> i) & 1) expected |= ((bits >> taken++) & 1) << i;
        EXPECT_EQ(expected, bitWords::depositBits(bits, mask)) << std::hex << bits << ' ' << mask;
    }
}

// The callback gets no position, so its answer depends on how often it has been asked. Saying yes
// to questions 0, 3, 6 and so on makes the swaps reveal the order: with differences at 2, 5, 9 and
// 11, bits 2 and 11 are swapped. An extra question would shift the later swaps.
TEST(BitWords, SwapWhereDifferingAsksOncePerDifferenceInOrder) {
    eoRng generator(5);
    for (std::size_t size : sizes) {
        Bits a = randomBits(generator, size);
        Bits b = randomBits(generator, size);
        Bits expectedA = a;
        Bits expectedB = b;
        std::vector<std::size_t> asked;
        bool anySwapped = false;
        std::size_t question = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (a[i] == b[i]) continue;
            asked.push_back(i);
            if (question++ % 3 == 0) {
                expectedA[i] = b[i];
                expectedB[i] = a[i];
                anySwapped = true;
            }
        }
        std::size_t answered = 0;
        EXPECT_EQ(anySwapped,
                  bitWords::swapWhereDiffering(a, b, size, [&] { return answered++ % 3 == 0; }));
        // Equal pairs must not cost a question, so the number of calls matches the number of
        // differences.
        EXPECT_EQ(asked.size(), answered);
        EXPECT_EQ(expectedA, a) << size;
        EXPECT_EQ(expectedB, b) << size;
    }
}

TEST(BitWords, CopyGivesEqualBitsWhateverTheDestinationHeld) {
    eoRng generator(6);
    for (std::size_t size : sizes) {
        const Bits from = randomBits(generator, size);
        // The destination starts at the same size, empty, one bit longer and 64 bits longer, so
        // the copy has to grow it in some cases and shrink it in others.
        for (std::size_t held : {size, std::size_t(0), size + 1, size + 64}) {
            Bits to = randomBits(generator, held + 70);
            to.resize(held);  // stale bits past the end
            bitWords::copyBits(to, from);
            EXPECT_EQ(from, to) << size << " into " << held;
            to.resize(size + 70);  // growing shows zeros, never bits copied past the end
            EXPECT_EQ(Bits(70, false), Bits(to.begin() + std::ptrdiff_t(size), to.end()))
                << size << " into " << held;
        }
    }
}

TEST(BitWords, DigitsAreTheBitsInOrder) {
    eoRng generator(7);
    for (std::size_t size : sizes) {
        Bits bits = randomBits(generator, size + 70);
        bits.resize(size);
        std::string expected;
        for (bool bit : bits) expected += bit ? '1' : '0';
        // Exactly size characters are written and no terminator is added. For size 0 the '#' is
        // the whole string and must survive.
        std::string digits(size + 1, '#');  // one past the end: never written
        bitWords::writeDigits(bits, digits.data());
        EXPECT_EQ(expected + '#', digits) << size;
    }
}

}  // namespace
