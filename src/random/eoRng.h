#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/eoObject.h"
#include "core/eoPersistent.h"

// Mersenne-Twister (MT19937 recurrence and tempering) with a multiplicative seeding of its own.
class eoRng : public eoObject, public eoPersistent {
  public:
    static constexpr int N = 624;
    static constexpr int M = 397;
    static constexpr std::uint32_t K = 0x9908B0DFu;

    explicit eoRng(std::uint32_t seed);

    void setSeed(std::uint32_t seed);

    std::uint32_t nextWord() {
        if (--remaining < 0) return refillState();
        return output[cursor++];
    }

    // The next `count` words, exactly as `count` calls of nextWord would give them, handed to
    // visit(words, n) in runs read directly from the tempered buffer.
    template <class Visit>
    void forEachNextRun(std::size_t count, Visit&& visit) {
        while (count > 0) {
            if (remaining <= 0) {
                nextWord();  // refills: the word drawn is the buffer's first
                visit(static_cast<const std::uint32_t*>(output.data()), std::size_t(1));
                --count;
                continue;
            }
            const std::size_t run =
                std::min<std::size_t>(count, static_cast<std::size_t>(remaining));
            visit(static_cast<const std::uint32_t*>(output.data() + cursor), run);
            cursor += static_cast<int>(run);
            remaining -= static_cast<int>(run);
            count -= run;
        }
    }

    // `count` coins of the same chance, each from one word as chance(p) would draw it (threshold
    // from chanceThreshold), handed to visit(index, coins) 64 at a time: bit j of word `index` is
    // coin 64 * index + j. Sixteen coins are compared together wherever a run allows.
    template <class Visit>
    void forEachCoinWord(std::size_t count, std::uint64_t threshold, Visit&& visit) {
        std::uint64_t coins = 0;
        unsigned filled = 0;
        std::size_t index = 0;
        forEachNextRun(count, [&](const std::uint32_t* words, std::size_t n) {
            for (std::size_t i = 0; i < n;) {
                const bool sixteen = filled % 16 == 0 && n - i >= 16;
                coins |= (sixteen ? sixteenCoins(words + i, threshold)
                                  : std::uint64_t(words[i] < threshold))
                         << filled;
                filled += sixteen ? 16 : 1;
                i += sixteen ? 16 : 1;
                if (filled < 64) continue;
                visit(index++, coins);
                coins = 0;
                filled = 0;
            }
        });
        if (filled > 0) visit(index, coins);
    }

    static constexpr std::uint32_t maxWord() { return 0xFFFFFFFFu; }

    static constexpr double wordRange() { return static_cast<double>(maxWord()) + 1.0; }

    double uniformReal(double range = 1.0) {
        return static_cast<double>(nextWord()) * range / wordRange();
    }

    bool chance(double p) { return uniformReal(1.0) < p; }

    // chance(p) as one integer comparison of a drawn word, for loops that draw many coins of
    // the same p: w / 2^32 < p holds exactly when w < ceil(p * 2^32).
    // Inline and without a library call: mutations ask for it once per member.
    static std::uint64_t chanceThreshold(double p) {
        if (!(p > 0.0)) return 0;
        if (p >= 1.0) return std::uint64_t(1) << 32;
        const double scaled = p * wordRange();  // below 2^32: its integer part converts exactly
        const auto whole = static_cast<std::uint64_t>(scaled);
        return static_cast<double>(whole) < scaled ? whole + 1 : whole;
    }

    std::uint32_t indexBelow(std::uint32_t n) { return indexFromWord(nextWord(), n); }

    // The index uniformReal() * n truncated, for a drawn word w. Up to 2^21 the double product
    // w / 2^32 * n has at most 53 significant bits, so it is exact and its integer part is
    // (w * n) >> 32; above, it is rounded and may reach the next integer, so the double form stays.
    static std::uint32_t indexFromWord(std::uint32_t w, std::uint32_t n) {
        if (n <= exactIndexRange) return static_cast<std::uint32_t>((std::uint64_t(w) * n) >> 32);
        return static_cast<std::uint32_t>(static_cast<double>(w) / wordRange() *
                                          static_cast<double>(n));
    }
    static constexpr std::uint32_t exactIndexRange = std::uint32_t(1) << 21;

    int weightedIndex(const std::vector<double>& weights, double total = 0.0);

    std::string typeName() const override { return "Mersenne-Twister"; }
    void writeText(std::ostream& os) const override;
    void readText(std::istream& is) override;

    // The recurrence's tempering of one state word into one output word.
    static std::uint32_t temper(std::uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }

  private:
    // Bit k tells whether words[k] < threshold, for k below 16.
    static std::uint64_t sixteenCoins(const std::uint32_t* words, std::uint64_t threshold) {
        if (threshold == 0) return 0;
        if (threshold > maxWord()) return 0xFFFF;
#if defined(__SSE2__)
        // Unsigned order through signed compares: both sides with the top bit flipped.
        const __m128i flip = _mm_set1_epi32(INT32_MIN);
        const auto bound = static_cast<std::uint32_t>(threshold);
        const __m128i limit = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(bound)), flip);
        const auto below = [&](int k) {
            const auto* at = reinterpret_cast<const __m128i*>(words + 4 * k);
            return _mm_cmplt_epi32(_mm_xor_si128(_mm_loadu_si128(at), flip), limit);
        };
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(below(0), below(1)),
                                              _mm_packs_epi32(below(2), below(3)));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
#else
        std::uint64_t bits = 0;
        for (int k = 0; k < 16; ++k) bits |= std::uint64_t(words[k] < threshold) << k;
        return bits;
#endif
    }

    void fillStateFromSeed(std::uint32_t seed);
    std::uint32_t refillState();
    void temperState();

    // The 625th word only keeps the cursor in bounds after a cycle; it never reaches a result.
    std::array<std::uint32_t, N + 1> words{};
    int cursor = 0;
    int remaining = -1;
    bool reservedFlag = false;
    double reservedValue = 0.0;
    // The tempered form of `words`, made in one pass per refill so that a draw is a single read.
    std::array<std::uint32_t, N> output{};
};

extern eoRng rng;
