#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "optimum/reducedProblem.h"

// The most value a packing can gain over a state from the choices still open, by the room the
// state has left (negative where it weighs more than the capacity), counted in whole choices; the
// lesser of two bounds. While what is added weighs less than the two lightest choices that may be
// added, it is one choice at most, and what is taken out to make room for it is worth at least
// the least valuable single choice that makes the room, or the room at the least ratio among the
// lighter ones. And for a line above every choice to add and below the heavier ones to take out,
// value follows the line in weight and in the number of choices, a room allows no more net
// choices than the lightest to add and the heaviest to take out make, and the light ones taken
// out below the line cost their weight at their least ratio. Where the choices near the break
// are all worth about the same per unit of weight, a state's ratio bound fills its room at that
// ratio, which whole choices come nowhere near.
class RoomGains {
  public:
    // Says nothing: every state may gain any amount.
    RoomGains() = default;

    // `added`: the open choices a state may still add; `takenOut`: those it may still take out.
    // Rooms near 0 are tabled finely with every bound, those from `leastRoom` to `mostRoom` (the
    // states' rooms) coarsely with the bounds that count choices.
    RoomGains(const std::vector<OpenChoice>& added, const std::vector<OpenChoice>& takenOut,
              std::int64_t leastRoom, std::int64_t mostRoom);

    // No packing reached from a state with `room` gains more; the largest number where the
    // room is past the rooms tabled.
    std::int64_t atMost(std::int64_t room) const {
        return near.covers(room) ? near.at(room) : far.at(room);
    }

    // Gains at the rooms lowest + k * 2^shift: a room between two takes the gain of the larger,
    // one below the lowest that of the lowest.
    struct Table {
        std::int64_t lowest = 0;
        std::int64_t highest = std::numeric_limits<std::int64_t>::min();
        int shift = 0;
        std::vector<std::int64_t> gains;

        bool covers(std::int64_t room) const { return room > lowest && room <= highest; }
        std::int64_t at(std::int64_t room) const {
            if (room > highest) return std::numeric_limits<std::int64_t>::max();
            if (room <= lowest) return gains.front();
            return gains[static_cast<std::size_t>(
                (room - lowest + (std::int64_t{1} << shift) - 1) >> shift)];
        }
    };

  private:
    Table near;
    Table far;
};
