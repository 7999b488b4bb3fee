#include "optimum/shiftedRelaxation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Wide = ShiftedRelaxation::Wide;

// The LP optimum the plain way: the shifted choices sorted by ratio, filled whole while they
// fit, the first that does not by its fraction.
ShiftedRelaxation::Optimum sortedReference(std::vector<OpenChoice> choices, std::int64_t capacity,
                                           std::int64_t count, std::int64_t shift) {
    Wide room = Wide(capacity) + Wide(shift) * count;
    Wide value = 0;
    double packed = 0;
    std::vector<OpenChoice> open;
    for (const OpenChoice& c : choices) {
        if (c.weight + shift > 0) {
            open.push_back({c.value, c.weight + shift, c.item});
            continue;
        }
        value += c.value;
        room -= c.weight + shift;
        packed += 1;
    }
    if (room < 0) return {false, 0, 0};
    std::stable_sort(open.begin(), open.end(), [](const OpenChoice& a, const OpenChoice& b) {
        return Wide(a.value) * b.weight > Wide(b.value) * a.weight;
    });
    for (const OpenChoice& c : open) {
        if (c.weight > room) {
            value += room * c.value / c.weight;
            packed += static_cast<double>(room) / static_cast<double>(c.weight);
            break;
        }
        value += c.value;
        room -= c.weight;
        packed += 1;
    }
    return {true, value, packed};
}

bool distinctRatios(const std::vector<OpenChoice>& choices, std::int64_t shift) {
    for (std::size_t a = 0; a < choices.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
            if (Wide(choices[a].value) * (choices[b].weight + shift) ==
                Wide(choices[b].value) * (choices[a].weight + shift))
                return false;
    return true;
}

// Against the sorted fill at every room and at shifts either way, on choices of many ratios, on
// choices sharing a few (where a partition that only splits two ways stalls and one that drops
// the shared ratio's share of the room gives too low a value) and at the largest values and
// weights a choice can have. The count of choices packed is the same where no two choices share
// a ratio (otherwise it depends on which of them are taken whole).
// One relaxation solves them all, so its first pivot, the last call's split, is often a choice
// of another instance: used on every pass instead of once, it would stall the partitions.
TEST(ShiftedRelaxation, EqualsTheSortedFillAtEveryRoomAndShift) {
    std::mt19937 draw(29);
    const auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(draw);
    };
    constexpr std::int64_t top = std::int64_t{1} << 31;
    struct Family {
        const char* name;
        OpenChoice (*make)(std::int64_t a, std::int64_t b, std::size_t k);
    };
    const Family families[] = {
        {"any ratio",
         [](std::int64_t a, std::int64_t b, std::size_t k) {
             return OpenChoice{a, b, k};
         }},
        {"three ratios",
         [](std::int64_t a, std::int64_t b, std::size_t k) {
             return OpenChoice{(1 + b % 3) * a, 2 * a, k};
         }},
        {"one ratio",
         [](std::int64_t a, std::int64_t, std::size_t k) {
             return OpenChoice{3 * a, a, k};
         }},
        {"values near the top",
         [](std::int64_t a, std::int64_t b, std::size_t k) {
             return OpenChoice{top - a, top - 3 * b, k};
         }},
    };
    ShiftedRelaxation relaxation;
    for (const Family& family : families) {
        for (int round = 0; round < 40; ++round) {
            std::vector<OpenChoice> choices;
            std::int64_t total = 0;
            const std::size_t n = static_cast<std::size_t>(1 + round % 23);
            for (std::size_t k = 0; k < n; ++k) {
                choices.push_back(family.make(between(1, 60), between(1, 60), k));
                total += choices.back().weight;
            }
            const std::int64_t largest =
                std::max_element(choices.begin(), choices.end(), [](auto& a, auto& b) {
                    return a.weight < b.weight;
                })->weight;
            const std::int64_t count = between(0, static_cast<std::int64_t>(n));
            for (const std::int64_t shift :
                 {std::int64_t{0}, std::int64_t{7}, -largest / 2, -largest}) {
                for (int step = 0; step <= 12; ++step) {
                    const std::int64_t capacity = total * step / 10;
                    SCOPED_TRACE(::testing::Message()
                                 << family.name << ", round " << round << ", shift " << shift
                                 << ", capacity " << capacity << ", count " << count);
                    const auto expected = sortedReference(choices, capacity, count, shift);
                    const auto got = relaxation.solve(choices, capacity, count, shift);
                    ASSERT_EQ(expected.feasible, got.feasible);
                    EXPECT_TRUE(expected.value == got.value);
                    if (distinctRatios(choices, shift)) {
                        EXPECT_DOUBLE_EQ(expected.packed, got.packed);
                    }
                }
            }
        }
    }
}

}  // namespace
