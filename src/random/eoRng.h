#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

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

    // Calls body(next), where next() gives the next word exactly as nextWord() would. Meanwhile
    // the read position lives in locals, which a loop of draws keeps in registers instead of
    // storing it after every word; body draws from this generator through next only.
    template <class Body>
    void drawLocally(Body body) {
        struct Position {
            eoRng& generator;
            int at;
            int left;
            ~Position() {
                generator.cursor = at;
                generator.remaining = left;
            }
        } position{*this, cursor, remaining};
        body([&position]() -> std::uint32_t {
            if (--position.left < 0) {
                const std::uint32_t first = position.generator.refillState();
                position.at = position.generator.cursor;
                position.left = position.generator.remaining;
                return first;
            }
            return position.generator.output[static_cast<std::size_t>(position.at++)];
        });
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
    // coin 64 * index + j. The buffer's words are compared with the threshold when it is made, so
    // a coin word is read out of those marks; a new threshold marks the buffer once. The read
    // position lives in locals between two visits, and is the generator's own during each, so that
    // a visit may draw from it and a visit that throws leaves it where its coins end.
    template <class Visit>
    void forEachCoinWord(std::size_t count, std::uint64_t threshold, Visit&& visit) {
        if (count == 0) return;
        if (threshold != coinThreshold) markCoins(threshold);
        auto at = static_cast<std::size_t>(cursor);
        auto left = static_cast<std::size_t>(remaining);
        for (std::size_t index = 0; count > 0; ++index) {
            const std::size_t take = std::min(count, coinWordBits);
            std::uint64_t coins = 0;
            if (take <= left) {
                coins = markedCoins(at, take);
                at += take;
                left -= take;
            } else {
                coins = coinsAcrossRefill(at, left, take);
            }
            cursor = static_cast<int>(at);
            remaining = static_cast<int>(left);
            visit(index, coins);
            at = static_cast<std::size_t>(cursor);
            left = static_cast<std::size_t>(remaining);
            count -= take;
        }
    }

    // Coins of one chance (threshold from chanceThreshold) drawn as `limit` tests
    // nextWord() < threshold would draw them, until one comes up: returns how many failed before
    // it, its word drawn too, or `limit` when none came up. Sixteen words are compared at once, so
    // a loop over members that acts on a rare coin takes no branch per member.
    std::size_t failedCoinsBefore(std::size_t limit, std::uint64_t threshold);

    // Words handed out since the last seeding or reading of the state.
    std::uint64_t wordsDrawn() const {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(N) * cyclesStarted - remaining -
                                          drawBase);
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
        if (n <= exactIndexRange) return scaledIndex(w, n);
        return static_cast<std::uint32_t>(static_cast<double>(w) / wordRange() *
                                          static_cast<double>(n));
    }
    static constexpr std::uint32_t exactIndexRange = std::uint32_t(1) << 21;

    // indexFromWord(w, n) for n up to exactIndexRange, for loops that test the range once.
    static std::uint32_t scaledIndex(std::uint32_t w, std::uint32_t n) {
        return static_cast<std::uint32_t>((std::uint64_t(w) * n) >> 32);
    }

    // Inline: the operator mixtures choose with it once per crossover and mutation.
    int weightedIndex(const std::vector<double>& weights, double total = 0.0) {
        if (total == 0.0)
            for (double weight : weights) total += weight;
        double fortune = uniformReal(1.0) * total;
        const int last = static_cast<int>(weights.size()) - 1;
        if (!(fortune > 0.0)) {
            // No share to walk: take the first entry that can be chosen at all.
            for (int i = 0; i <= last; ++i)
                if (weights[i] > 0.0) return i;
            return 0;
        }
        int i = 0;
        while (fortune > 0.0 && i <= last) fortune -= weights[i++];
        return i - 1;
    }

    std::string typeName() const override { return "Mersenne-Twister"; }
    void writeText(std::ostream& os) const override;
    void readText(std::istream& is) override;

    // The recurrence's tempering of one state word into one output word.
    static constexpr std::uint32_t temperMaskB = 0x9D2C5680u;
    static constexpr std::uint32_t temperMaskC = 0xEFC60000u;
    static std::uint32_t temper(std::uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & temperMaskB;
        y ^= (y << 15) & temperMaskC;
        return y ^ (y >> 18);
    }

  private:
    static constexpr std::size_t coinWordBits = 64;
    // No threshold reaches this: the marks are made for none.
    static constexpr std::uint64_t noThreshold = ~std::uint64_t(0);

    // `n` (1 to 64) marks from word `first` on, the first in the lowest bit.
    std::uint64_t markedCoins(std::size_t first, std::size_t n) const {
        const std::size_t at = first / coinWordBits;
        const std::size_t shift = first % coinWordBits;
        std::uint64_t bits = coinMarks[at] >> shift;
        if (shift != 0) bits |= coinMarks[at + 1] << (coinWordBits - shift);
        return n == coinWordBits ? bits : bits & ((std::uint64_t(1) << n) - 1);
    }

    // `take` coins of which only the `left` from `at` on are still in this cycle: those, then
    // the rest from the start of a new one, whose position is left in `at` and `left`.
    std::uint64_t coinsAcrossRefill(std::size_t& at, std::size_t& left, std::size_t take) {
        const std::uint64_t first = left == 0 ? 0 : markedCoins(at, left);
        const std::size_t rest = take - left;
        startCycleUndrawn();
        const std::uint64_t coins = first | markedCoins(0, rest) << (take - rest);
        at = rest;
        left = static_cast<std::size_t>(N) - rest;
        return coins;
    }

    // A refill whose first word is still to be handed out.
    void startCycleUndrawn() {
        refillState();
        cursor = 0;
        remaining = N;
    }

    // failedCoinsBefore past its first run: runs of up to sixteen, across refills.
    std::size_t failedCoinsInRuns(std::size_t limit, std::uint64_t threshold);
    void markCoins(std::uint64_t threshold);
    void fillStateFromSeed(std::uint32_t seed);
    std::uint32_t refillState();
    void temperState();

    // The 625th word only keeps the cursor in bounds after a cycle; it never reaches a result.
    // Both buffers start a cache line, so the refill's whole-vector loads and stores of them never
    // straddle two (the 512-bit path's at every step).
    alignas(64) std::array<std::uint32_t, N + 1> words{};
    int cursor = 0;
    int remaining = -1;
    bool reservedFlag = false;
    double reservedValue = 0.0;
    // The tempered form of `words`, made in one pass per refill so that a draw is a single read.
    alignas(64) std::array<std::uint32_t, N> output{};
    // Bit k of the marks tells whether output[k] < coinThreshold; a spare word, always 0, follows
    // the last, so that a run of marks in the cycle's last word reads a neighbour like any other.
    std::uint64_t coinThreshold = noThreshold;
    std::array<std::uint64_t, N / coinWordBits + 2> coinMarks{};
    std::int64_t cyclesStarted = 0;
    std::int64_t drawBase = 0;
};

extern eoRng rng;
