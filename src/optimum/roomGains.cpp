#include "optimum/roomGains.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr std::size_t nearRooms = 2048;
constexpr std::size_t farRooms = 8192;
// The counting lines' slopes, in steps of this part of the best ratio among the choices to add:
// which slope gives the least gain varies with the room, and on the larger circle instances 32
// parts take a third to a quarter of the time 8 do.
constexpr int slopeParts = 32;
constexpr double unreachable = -1e300;
constexpr double impossible = 1e300;  // the value given up where no choices make the room

// What a bound computed in doubles is raised by: a unit, and far more than the rounding of these
// sums, which stays below n * 2^-53 of the values summed.
double margin(double x) { return 1.0 + 1e-9 * std::fabs(x); }

double ratio(const OpenChoice& c) {
    return static_cast<double>(c.value) / static_cast<double>(c.weight);
}

// A lower bound on the value of the least valuable choices among `takenOut` that weigh at least
// a given amount, tabled at multiples of a step: the amount between two takes the smaller.
class TakenOutCost {
  public:
    TakenOutCost(std::vector<OpenChoice> takenOut, int shift, std::size_t steps)
        : shift(shift), costs(steps + 1) {
        std::sort(takenOut.begin(), takenOut.end(),
                  [](const OpenChoice& a, const OpenChoice& b) { return a.weight < b.weight; });
        const std::size_t count = takenOut.size();
        // cheapestFrom[i]: the least value among takenOut[i..]; leanestBefore[i]: the least
        // ratio among takenOut[..i), which weigh weightBefore[i] together.
        std::vector<double> cheapestFrom(count + 1, impossible);
        for (std::size_t i = count; i-- > 0;)
            cheapestFrom[i] = std::min(cheapestFrom[i + 1], static_cast<double>(takenOut[i].value));
        std::vector<double> leanestBefore(count + 1, impossible);
        std::vector<std::int64_t> weightBefore(count + 1, 0);
        for (std::size_t i = 0; i < count; ++i) {
            leanestBefore[i + 1] = std::min(leanestBefore[i], ratio(takenOut[i]));
            weightBefore[i + 1] = weightBefore[i] + takenOut[i].weight;
        }
        std::size_t first = 0;  // the first choice that weighs the amount alone
        for (std::size_t s = 0; s <= steps; ++s) {
            const std::int64_t amount = static_cast<std::int64_t>(s) << shift;
            while (first < count && takenOut[first].weight < amount) ++first;
            double cost = cheapestFrom[first];
            if (weightBefore[first] >= amount)
                cost = std::min(cost, static_cast<double>(amount) * leanestBefore[first]);
            costs[s] = amount <= 0 ? 0.0 : cost;
        }
    }

    double atLeast(std::int64_t amount) const {
        if (amount <= 0) return 0.0;
        const auto s = static_cast<std::size_t>(amount >> shift);
        return costs[std::min(s, costs.size() - 1)];
    }

  private:
    int shift;  // the amounts tabled are 2^shift apart
    std::vector<double> costs;
};

// The least weight change that adds k more choices than it takes out, over the choices that may
// be added and those `heavier` that may be taken out: the lightest to add and the heaviest to take
// out, paired as long as a pair is lighter than nothing.
class NetCounts {
  public:
    // `added` lightest first, `heavier` heaviest first.
    NetCounts(const std::vector<OpenChoice>& added, const std::vector<OpenChoice>& heavier) {
        std::vector<std::int64_t> up;
        for (const OpenChoice& c : added) up.push_back(c.weight);
        std::vector<std::int64_t> down;
        for (const OpenChoice& c : heavier) down.push_back(c.weight);
        const auto sums = [](const std::vector<std::int64_t>& w) {
            std::vector<std::int64_t> s(1, 0);
            for (std::int64_t x : w) s.push_back(s.back() + x);
            return s;
        };
        const std::vector<std::int64_t> addedSum = sums(up);
        const std::vector<std::int64_t> takenSum = sums(down);
        const auto taken = static_cast<std::int64_t>(down.size());
        const auto addable = static_cast<std::int64_t>(up.size());
        least = -taken;
        for (std::int64_t k = least; k <= addable; ++k) {
            // With d taken out and k + d added, one pair more changes the weight by the next added
            // less the next taken out, which grows with d: pairs help up to the first that weighs
            // no less than nothing.
            std::int64_t low = std::max<std::int64_t>(0, -k);
            std::int64_t high = std::min(taken, addable - k);
            while (low < high) {
                const std::int64_t d = low + (high - low) / 2;
                if (up[static_cast<std::size_t>(k + d)] < down[static_cast<std::size_t>(d)])
                    low = d + 1;
                else
                    high = d;
            }
            weights.push_back(addedSum[static_cast<std::size_t>(k + low)] -
                              takenSum[static_cast<std::size_t>(low)]);
        }
    }

    std::int64_t leastCount() const { return least; }
    std::int64_t mostCount() const { return least + static_cast<std::int64_t>(weights.size()) - 1; }
    std::int64_t weightFor(std::int64_t k) const {
        return weights[static_cast<std::size_t>(k - least)];
    }

    // The least weight one net choice more adds.
    std::int64_t leastStep() const {
        std::int64_t step = std::numeric_limits<std::int64_t>::max();
        for (std::size_t k = 1; k < weights.size(); ++k)
            step = std::min(step, weights[k] - weights[k - 1]);
        return step;
    }

  private:
    std::int64_t least = 0;
    std::vector<std::int64_t> weights;  // [k - least]: nondecreasing in k
};

// For a line slope * weight + intercept above every choice to add: the choices to take out on or
// above it count by the line, those below it (the light ones of high ratio) by their least
// ratio. A packing that takes out x of the light ones' weight gains at most slope * (room + x)
// + intercept * (the most net choices within room + x) - x * that ratio; without them, x = 0.
class CountedLine {
  public:
    // `added` lightest first, `takenOut` heaviest first.
    CountedLine(const std::vector<OpenChoice>& added, const std::vector<OpenChoice>& takenOut,
                double slope)
        : slope(slope) {
        for (const OpenChoice& c : added)
            intercept = std::max(
                intercept, static_cast<double>(c.value) - slope * static_cast<double>(c.weight));
        intercept += margin(intercept);
        std::vector<OpenChoice> heavier;
        for (const OpenChoice& c : takenOut) {
            const double line = slope * static_cast<double>(c.weight) + intercept;
            if (static_cast<double>(c.value) >= line + margin(line)) {
                heavier.push_back(c);
                continue;
            }
            lightWeight += c.weight;
            lightRatio = std::min(lightRatio, ratio(c));
        }
        counts = NetCounts(added, heavier);
        // Then each net choice past the room costs more in light weight than it adds.
        fallingPastRoom =
            lightWeight > 0 &&
            intercept <= (lightRatio - slope) * static_cast<double>(counts.leastStep());
    }

    // Only where the light ones are worth more per unit than the slope does more light weight
    // taken out cost more than it gives.
    bool usable() const { return lightWeight == 0 || lightRatio >= slope; }

    // The most net choices within each of a rising series of rooms, found by walking up.
    class Walk {
      public:
        explicit Walk(const NetCounts& counts) : counts(counts), most(counts.leastCount() - 1) {}
        std::int64_t mostWithin(std::int64_t room) {
            while (most < counts.mostCount() && counts.weightFor(most + 1) <= room) ++most;
            return most;
        }

      private:
        const NetCounts& counts;
        std::int64_t most;
    };

    // For rooms that rise from one call to the next.
    class Gains {
      public:
        explicit Gains(const CountedLine& line)
            : line(line), withinRoom(line.counts), withinLight(line.counts) {}
        double within(std::int64_t room) {
            return line.gainWithin(room, withinRoom.mostWithin(room),
                                   withinLight.mostWithin(room + line.lightWeight));
        }

      private:
        const CountedLine& line;
        Walk withinRoom;
        Walk withinLight;
    };

  private:
    // `mostInRoom` and `mostWithLight`: the most net choices within the room, and within the
    // room and all the light weight.
    double gainWithin(std::int64_t room, std::int64_t mostInRoom,
                      std::int64_t mostWithLight) const {
        constexpr std::int64_t countsTried = 8;
        double gain = unreachable;
        std::int64_t k = std::max(counts.leastCount(), mostInRoom);
        const std::int64_t last =
            fallingPastRoom ? std::min(k + 1, counts.mostCount()) : counts.mostCount();
        for (std::int64_t tried = 0; k <= last; ++k, ++tried) {
            const std::int64_t light = std::max<std::int64_t>(0, counts.weightFor(k) - room);
            if (light > lightWeight) break;
            if (tried == countsTried) {
                // The rest at once: no more light weight than this, no more than all of it.
                gain = std::max(gain, (slope - lightRatio) * static_cast<double>(light) +
                                          intercept * static_cast<double>(mostWithLight));
                break;
            }
            gain = std::max(gain, (slope - lightRatio) * static_cast<double>(light) +
                                      intercept * static_cast<double>(k));
        }
        return gain <= unreachable ? gain : slope * static_cast<double>(room) + gain;
    }

    double slope;
    double intercept = 0;
    std::int64_t lightWeight = 0;
    double lightRatio = impossible;
    NetCounts counts{{}, {}};
    bool fallingPastRoom = false;
};

// Rooms from `lowest` up, 2^shift apart, with the least gain found for each so far.
struct Rooms {
    std::int64_t lowest;
    int shift;
    std::vector<double> gains;

    std::int64_t room(std::size_t k) const {
        return lowest + static_cast<std::int64_t>(k) * (std::int64_t{1} << shift);
    }

    void lowerBy(const CountedLine& line) {
        CountedLine::Gains lineGains(line);
        for (std::size_t k = 0; k < gains.size(); ++k)
            gains[k] = std::min(gains[k], lineGains.within(room(k)));
    }

    // In doubles, which hold these sums to far better than one unit: rounded up with the margin.
    RoomGains::Table tabled() const {
        RoomGains::Table table{lowest, room(gains.size() - 1), shift, {}};
        for (const double gain : gains)
            table.gains.push_back(
                gain <= unreachable / 2
                    ? std::numeric_limits<std::int64_t>::min() / 2
                    : static_cast<std::int64_t>(std::min(9e18, std::ceil(gain + margin(gain)))));
        return table;
    }
};

// The least shift at which `count` rooms span `span`.
int shiftSpanning(std::int64_t span, std::size_t count) {
    int shift = 0;
    while ((std::int64_t{1} << shift) * static_cast<std::int64_t>(count - 1) < span) ++shift;
    return shift;
}

}  // namespace

RoomGains::RoomGains(const std::vector<OpenChoice>& added, const std::vector<OpenChoice>& takenOut,
                     std::int64_t leastRoom, std::int64_t mostRoom) {
    std::vector<OpenChoice> byWeight = added;
    std::sort(byWeight.begin(), byWeight.end(),
              [](const OpenChoice& a, const OpenChoice& b) { return a.weight < b.weight; });
    std::int64_t heaviest = 0;
    for (const OpenChoice& c : takenOut) heaviest = std::max(heaviest, c.weight);
    for (const OpenChoice& c : added) heaviest = std::max(heaviest, c.weight);
    std::int64_t allAdded = 0;
    for (const OpenChoice& c : added) allAdded += c.weight;
    // Below twoLightest at most one choice is added; above it, by the ratios alone.
    const bool several = byWeight.size() >= 2;
    const std::int64_t twoLightest =
        several ? byWeight[0].weight + byWeight[1].weight : allAdded + 1;

    // Only the choices that are worth more than every lighter one can be the one added.
    std::vector<OpenChoice> single;
    for (const OpenChoice& c : byWeight) {
        if (c.weight >= twoLightest) break;
        if (single.empty() || c.value > single.back().value) single.push_back(c);
    }
    double mostAddedRatio = 0;
    for (const OpenChoice& c : added) mostAddedRatio = std::max(mostAddedRatio, ratio(c));
    double leastTakenRatio = impossible;
    for (const OpenChoice& c : takenOut) leastTakenRatio = std::min(leastTakenRatio, ratio(c));

    const int nearShift = shiftSpanning(2 * std::max(twoLightest, heaviest), nearRooms);
    const std::int64_t nearStep = std::int64_t{1} << nearShift;
    Rooms nearBy{-nearStep * static_cast<std::int64_t>(nearRooms / 2), nearShift,
                 std::vector<double>(nearRooms)};
    const TakenOutCost cost(takenOut, nearShift,
                            static_cast<std::size_t>((heaviest - nearBy.lowest) / nearStep) + 2);
    for (std::size_t k = 0; k < nearRooms; ++k) {
        const std::int64_t room = nearBy.room(k);
        double gain = -cost.atLeast(-room);
        for (const OpenChoice& c : single)
            gain = std::max(gain, static_cast<double>(c.value) - cost.atLeast(c.weight - room));
        if (several) {
            // Two choices or more, weighing from twoLightest to all of them, at the best ratio,
            // with what passes the room taken out at the least: linear on either side of the
            // room, so the most is at an end or at the room.
            for (const std::int64_t weight :
                 {twoLightest, std::clamp(room, twoLightest, allAdded), allAdded}) {
                const std::int64_t out = std::max<std::int64_t>(0, weight - room);
                if (out > 0 && leastTakenRatio == impossible) continue;
                gain = std::max(gain, mostAddedRatio * static_cast<double>(weight) -
                                          leastTakenRatio * static_cast<double>(out));
            }
        }
        nearBy.gains[k] = gain;
    }

    // Slopes from a quarter of the ratio of the first choice to add to all of it, one line at a
    // time: each counts over all the choices.
    Rooms farBy{leastRoom, shiftSpanning(std::max<std::int64_t>(1, mostRoom - leastRoom), farRooms),
                std::vector<double>(farRooms, impossible)};
    std::vector<OpenChoice> heaviestOut = takenOut;
    std::sort(heaviestOut.begin(), heaviestOut.end(),
              [](const OpenChoice& a, const OpenChoice& b) { return a.weight > b.weight; });
    bool counted = false;
    for (int parts = slopeParts / 4; parts <= slopeParts && several; ++parts) {
        const CountedLine line(byWeight, heaviestOut, mostAddedRatio * parts / double{slopeParts});
        if (!line.usable()) continue;
        nearBy.lowerBy(line);
        farBy.lowerBy(line);
        counted = true;
    }
    near = nearBy.tabled();
    if (counted) far = farBy.tabled();
}
