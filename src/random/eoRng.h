#pragma once

#include <array>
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
        return temper(words[cursor++]);
    }

    static constexpr std::uint32_t maxWord() { return 0xFFFFFFFFu; }

    double uniformReal(double range = 1.0) {
        return static_cast<double>(nextWord()) * range / (static_cast<double>(maxWord()) + 1.0);
    }

    bool chance(double p) { return uniformReal(1.0) < p; }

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

    // The 625th word only keeps the cursor in bounds after a cycle; it never reaches a result.
    std::array<std::uint32_t, N + 1> words{};
    int cursor = 0;
    int remaining = -1;
    bool reservedFlag = false;
    double reservedValue = 0.0;
};

extern eoRng rng;
