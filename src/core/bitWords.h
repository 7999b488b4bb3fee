#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/vectorLanes.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(BIT_WORDS_PLAIN_DEPOSIT)
#include <immintrin.h>
#define BIT_WORDS_DEPOSIT_INSTRUCTION 1
#endif

// Word-wide loops over bit strings: one step per 64 genes instead of one per gene. libstdc++ packs
// std::vector<bool> into 64-bit words (bit i of the array is bit i % 64 of word i / 64) and the
// words are read in place; elsewhere (or with BIT_WORDS_GENE_BY_GENE defined) a word is gathered
// from and scattered to the genes.
namespace bitWords {

using Word = std::uint64_t;
constexpr std::size_t wordBits = 64;

#if defined(__GLIBCXX__) && !defined(BIT_WORDS_GENE_BY_GENE)
static_assert(sizeof(std::_Bit_type) == sizeof(Word));
inline constexpr bool wordsInPlace = true;

inline Word loadWord(const std::vector<bool>& bits, std::size_t index) {
    return bits.begin()._M_p[index];
}
inline void storeWord(std::vector<bool>& bits, std::size_t index, Word word) {
    bits.begin()._M_p[index] = word;
}
// Where the word lives, for a hint to fetch it; only meaningful where words are read in place.
inline const void* wordAddress(const std::vector<bool>& bits, std::size_t index) {
    return bits.begin()._M_p + index;
}
#else
inline constexpr bool wordsInPlace = false;
inline Word loadWord(const std::vector<bool>& bits, std::size_t index) {
    const std::size_t base = index * wordBits;
    const std::size_t count = std::min(wordBits, bits.size() - base);
    Word word = 0;
    for (std::size_t j = 0; j < count; ++j) word |= Word(bits[base + j]) << j;
    return word;
}
inline void storeWord(std::vector<bool>& bits, std::size_t index, Word word) {
    const std::size_t base = index * wordBits;
    const std::size_t count = std::min(wordBits, bits.size() - base);
    for (std::size_t j = 0; j < count; ++j) bits[base + j] = (word >> j) & 1;
}
inline const void* wordAddress(const std::vector<bool>& bits, std::size_t) { return &bits; }
#endif

// Makes `to` equal to `from`. Equal sizes copy whole words into the storage already there: the
// standard assignment copies the last partial word bit by bit. Bits past the end are never read.
inline void copyBits(std::vector<bool>& to, const std::vector<bool>& from) {
    if (to.size() != from.size()) {
        to = from;
        return;
    }
    const std::size_t words = (from.size() + wordBits - 1) / wordBits;
    for (std::size_t i = 0; i < words; ++i) storeWord(to, i, loadWord(from, i));
}

// Writes bit i as the digit '0' or '1' at out[i], eight at a time from a table of byte patterns.
inline void writeDigits(const std::vector<bool>& bits, char* out) {
    using Digits = std::array<char, 8>;
    static constexpr auto patterns = [] {
        std::array<Digits, 256> table{};
        for (std::size_t byte = 0; byte < table.size(); ++byte)
            for (std::size_t j = 0; j < 8; ++j) table[byte][j] = ((byte >> j) & 1) != 0 ? '1' : '0';
        return table;
    }();
    const std::size_t size = bits.size();
    for (std::size_t base = 0; base < size; base += wordBits) {
        const Word word = loadWord(bits, base / wordBits);
        // Whole patterns are copied with a length the compiler knows, so no call is made for them.
        for (std::size_t at = base; at < std::min(size, base + wordBits); at += 8) {
            const char* pattern = patterns[(word >> (at - base)) & 0xFF].data();
            if (at + 8 <= size)
                std::memcpy(out + at, pattern, 8);
            else
                std::memcpy(out + at, pattern, size - at);
        }
    }
}

// The bits of the word at `base` that lie in [from, to).
inline Word rangeMask(std::size_t base, std::size_t from, std::size_t to) {
    const std::size_t low = from > base ? from - base : 0;
    const std::size_t high = std::min(wordBits, to - base);
    const Word upTo = high == wordBits ? ~Word(0) : (Word(1) << high) - 1;
    return upTo & ~((Word(1) << low) - 1);
}

// Calls visit(i) for every true bit i below `limit`, in increasing order.
template <class Visit>
void forEachSetBit(const std::vector<bool>& bits, std::size_t limit, Visit&& visit) {
    limit = std::min(limit, bits.size());
    for (std::size_t base = 0; base < limit; base += wordBits) {
        Word word = loadWord(bits, base / wordBits) & rangeMask(base, 0, limit);
        for (; word != 0; word &= word - 1)
            visit(base + static_cast<std::size_t>(std::countr_zero(word)));
    }
}

// Whether bits [0, count) of a and b are equal; both must hold at least `count` bits.
inline bool equalPrefix(const std::vector<bool>& a, const std::vector<bool>& b, std::size_t count) {
    for (std::size_t base = 0; base < count; base += wordBits) {
        const Word differ = loadWord(a, base / wordBits) ^ loadWord(b, base / wordBits);
        if ((differ & rangeMask(base, 0, count)) != 0) return false;
    }
    return true;
}

// Exchanges the bits of word `index` that `mask` selects between a and b; whether any of them
// differed. Both words are written back either way: whether a random pair differs is a branch the
// predictor cannot learn.
inline bool exchangeMasked(std::vector<bool>& a, std::vector<bool>& b, std::size_t index,
                           Word mask) {
    const Word wordA = loadWord(a, index);
    const Word wordB = loadWord(b, index);
    const Word exchanged = (wordA ^ wordB) & mask;
    storeWord(a, index, wordA ^ exchanged);
    storeWord(b, index, wordB ^ exchanged);
    return exchanged != 0;
}

// Exchanges bits [from, to) between a and b; both must hold at least `to` bits. Whether any bit
// changed.
inline bool swapRange(std::vector<bool>& a, std::vector<bool>& b, std::size_t from,
                      std::size_t to) {
    bool changed = false;
    for (std::size_t base = from - from % wordBits; base < to; base += wordBits)
        changed |= exchangeMasked(a, b, base / wordBits, rangeMask(base, from, to));
    return changed;
}

#if defined(BIT_WORDS_DEPOSIT_INSTRUCTION)
__attribute__((target("bmi2"))) inline Word depositByInstruction(Word bits, Word mask) {
    return _pdep_u64(bits, mask);
}

inline bool depositInstructionFast() {
    static const bool fast = vectorLanes::hasFastDeposit();
    return fast;
}
#endif

// The low bits of `bits` placed, in order, at the set bits of `mask`, lowest first; the rest 0.
// One instruction where the processor has a fast one (not with BIT_WORDS_PLAIN_DEPOSIT defined),
// otherwise a step per set bit of the mask.
inline Word depositBits(Word bits, Word mask) {
#if defined(BIT_WORDS_DEPOSIT_INSTRUCTION)
    if (depositInstructionFast()) return depositByInstruction(bits, mask);
#endif
    Word deposited = 0;
    for (; mask != 0; mask &= mask - 1, bits >>= 1) deposited |= mask & -mask & -(bits & 1);
    return deposited;
}

// Bit i of the result is the parity of bits 0 to i of `word`.
inline Word prefixParity(Word word) {
    for (std::size_t shift = 1; shift < wordBits; shift *= 2) word ^= word << shift;
    return word;
}

// For every position below `count` where a and b differ, in increasing order, asks swap() whether
// to exchange the two bits there. Returns whether any bit was exchanged.
template <class Decide>
bool swapWhereDiffering(std::vector<bool>& a, std::vector<bool>& b, std::size_t count,
                        Decide&& swap) {
    bool changed = false;
    for (std::size_t base = 0; base < count; base += wordBits) {
        const std::size_t index = base / wordBits;
        const Word wordA = loadWord(a, index);
        const Word wordB = loadWord(b, index);
        Word exchanged = 0;
        for (Word differ = (wordA ^ wordB) & rangeMask(base, 0, count); differ != 0;
             differ &= differ - 1)
            exchanged |= differ & -differ & -Word(swap());  // no branch on a coin
        if (exchanged == 0) continue;
        storeWord(a, index, wordA ^ exchanged);
        storeWord(b, index, wordB ^ exchanged);
        changed = true;
    }
    return changed;
}

}  // namespace bitWords
