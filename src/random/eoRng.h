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

    // The next `count` words, exactly as `count` calls of nextWord would give them; reads the
    // tempered buffer directly, so a long run of draws keeps the cursor out of memory.
    template <class Visit>
    void forEachNextWord(std::size_t count, Visit&& visit) {
        while (count > 0) {
            if (remaining <= 0) {
                visit(nextWord());
                --count;
                continue;
            }
            const std::size_t run =
                std::min<std::size_t>(count, static_cast<std::size_t>(remaining));
            const std::uint32_t* next = output.data() + cursor;
            for (std::size_t i = 0; i < run; ++i) visit(next[i]);
            cursor += static_cast<int>(run);
            remaining -= static_cast<int>(run);
            count -= run;
        }
    }

    static constexpr std::uint32_t maxWord() { return 0xFFFFFFFFu; }

    double uniformReal(double range = 1.0) {
        return static_cast<double>(nextWord()) * range / (static_cast<double>(maxWord()) + 1.0);
    }

    bool chance(double p) { return uniformReal(1.0) < p; }

    // chance(p) as one integer comparison of a drawn word, for loops that draw many coins of
    // the same p: w / 2^32 < p holds exactly when w < ceil(p * 2^32).
    static std::uint64_t chanceThreshold(double p);

    std::uint32_t indexBelow(std::uint32_t n) {
        return static_cast<std::uint32_t>(uniformReal(1.0) * static_cast<double>(n));
    }

    int weightedIndex(const std::vector<double>& weights, double total = 0.0);

    std::string typeName() const override { return "Mersenne-Twister"; }
    void writeText(std::ostream& os) const override;
    void readText(std::istream& is) override;

  private:
    static std::uint32_t temper(std::uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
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
