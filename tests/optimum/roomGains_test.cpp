#include "optimum/roomGains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every way of adding some of `added` and taking out some of `takenOut`: the weight it adds (less
// what it takes out) and the value it gains.
struct Exchange {
    std::int64_t weight;
    std::int64_t value;
};

std::vector<Exchange> everyExchange(const std::vector<OpenChoice>& added,
                                    const std::vector<OpenChoice>& takenOut) {
    std::vector<OpenChoice> all = added;
    for (OpenChoice c : takenOut) all.push_back({-c.value, -c.weight, c.item});
    std::vector<Exchange> exchanges;
    for (std::uint32_t mask = 0; mask < (1u << all.size()); ++mask) {
        Exchange e{0, 0};
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (!((mask >> i) & 1)) continue;
            e.weight += all[i].weight;
            e.value += all[i].value;
        }
        exchanges.push_back(e);
    }
    return exchanges;
}

constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();

// The best gain of an exchange weighing at most a room, for any room: the exchanges by weight,
// each with the best gain up to it.
class BestGains {
  public:
    explicit BestGains(std::vector<Exchange> exchanges) : byWeight(std::move(exchanges)) {
        std::sort(byWeight.begin(), byWeight.end(),
                  [](const Exchange& a, const Exchange& b) { return a.weight < b.weight; });
        for (std::size_t i = 1; i < byWeight.size(); ++i)
            byWeight[i].value = std::max(byWeight[i].value, byWeight[i - 1].value);
    }

    std::int64_t within(std::int64_t room) const {
        const auto past =
            std::upper_bound(byWeight.begin(), byWeight.end(), room,
                             [](std::int64_t r, const Exchange& e) { return r < e.weight; });
        return past == byWeight.begin() ? none : std::prev(past)->value;
    }

  private:
    std::vector<Exchange> byWeight;
};

// Values from weights in [1, range] by the rules of the families where the gains matter, and
// values and weights drawn apart.
struct Family {
    const char* name;
    OpenChoice (*make)(std::int64_t drawn, std::int64_t range, std::mt19937& draw);
    bool tight;  // whole choices leave much of the ratio bound's gain out of reach
};

const Family families[] = {
    {"circle",
     [](std::int64_t w, std::int64_t r, std::mt19937&) {
         const double x = static_cast<double>(w - 2 * r);
         const double twoR = 2.0 * static_cast<double>(r);
         return OpenChoice{static_cast<std::int64_t>(2.0 / 3.0 * std::sqrt(twoR * twoR - x * x)), w,
                           0};
     },
     true},
    {"strongly",
     [](std::int64_t w, std::int64_t r, std::mt19937&) {
         return OpenChoice{w + r / 10, w, 0};
     },
     true},
    {"uncorrelated",
     [](std::int64_t w, std::int64_t r, std::mt19937& draw) {
         return OpenChoice{std::uniform_int_distribution<std::int64_t>(1, r)(draw), w, 0};
     },
     false},
};

// A core cut from a family's choices in ratio order, as the states see it: the richer part to
// take out, the poorer to add; or, unordered, any choices on either side.
struct Sides {
    std::vector<OpenChoice> added;
    std::vector<OpenChoice> takenOut;
};

Sides drawSides(const Family& family, bool ratioOrdered, std::mt19937& draw) {
    constexpr std::int64_t range = 1000;
    std::uniform_int_distribution<std::int64_t> weight(1, range);
    std::uniform_int_distribution<std::size_t> count(0, 6);
    std::vector<OpenChoice> choices(count(draw) + count(draw));
    for (OpenChoice& c : choices) c = family.make(weight(draw), range, draw);
    if (ratioOrdered)
        std::sort(choices.begin(), choices.end(), [](const OpenChoice& a, const OpenChoice& b) {
            return a.value * b.weight > b.value * a.weight;
        });
    const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, choices.size())(draw);
    return {{choices.begin() + static_cast<std::ptrdiff_t>(cut), choices.end()},
            {choices.begin(), choices.begin() + static_cast<std::ptrdiff_t>(cut)}};
}

}  // namespace

// The gain tabled for a room is never below the best exchange that fits in it, at every room an
// exchange weighs exactly (where one unit less would cut it off) and at those just below, for
// rooms within the states' spread and far past it. Where the gains are meant to be tight (values
// that bend away from their weights, a core in ratio order), many tabled gains are within two
// units of the best: a bound off by a few would fail here.
TEST(RoomGains, NeverBelowTheBestExchangeWithinTheRoom) {
    std::mt19937 draw(23);
    for (const Family& family : families) {
        for (bool ratioOrdered : {true, false}) {
            SCOPED_TRACE(std::string(family.name) +
                         (ratioOrdered ? ", ratio order" : ", any order"));
            int rooms = 0;
            int tight = 0;
            for (int round = 0; round < 300; ++round) {
                const Sides sides = drawSides(family, ratioOrdered, draw);
                const std::vector<Exchange> exchanges = everyExchange(sides.added, sides.takenOut);
                std::int64_t spread = 1;
                for (const Exchange& e : exchanges) spread = std::max(spread, std::abs(e.weight));
                const std::int64_t statesSpread = round % 2 ? spread : spread / 4;
                const RoomGains gains(sides.added, sides.takenOut, -statesSpread, statesSpread);
                const BestGains bestGains(exchanges);
                std::vector<std::int64_t> tried = {-3 * spread, 0, 3 * spread};
                for (const Exchange& e : exchanges) {
                    tried.push_back(e.weight);
                    tried.push_back(e.weight - 1);
                }
                for (std::int64_t room : tried) {
                    const std::int64_t best = bestGains.within(room);
                    const std::int64_t tabled = gains.atMost(room);
                    ASSERT_GE(tabled, best) << "room " << room << ", round " << round;
                    ++rooms;
                    tight += best != none && tabled <= best + 2;
                }
            }
            if (ratioOrdered && family.tight) {
                EXPECT_GT(tight, rooms / 50);
            }
        }
    }
}

// Nothing open: no gain where the state fits, and no packing at all where it does not.
TEST(RoomGains, WithNothingOpenOnlyAStateThatFitsCanLead) {
    const RoomGains gains({}, {}, -100, 100);
    EXPECT_GE(gains.atMost(0), 0);
    EXPECT_GE(gains.atMost(50), 0);
    EXPECT_LT(gains.atMost(-1), 0);
}
