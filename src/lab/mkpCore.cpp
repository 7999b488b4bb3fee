/*
 * Picks the core of a problem from its utility order, then draws members and flips genes within
 * that core. The core depends on the instance and the width alone; drawing and flipping read it
 * unchanged and take their random numbers from the shared rng.
 */
#include "lab/mkpCore.h"

#include <algorithm>
#include <cstddef>

#include "random/eoRng.h"

namespace {

// Position of the split item in descending pseudo-utility order; n when every item fits.
std::size_t splitPosition(const MkpInstance& instance, const std::vector<std::uint32_t>& order) {
    Selection greedy(static_cast<unsigned>(order.size()), false);
    MkpTotals totals = instance.totals(greedy);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!instance.fitsWith(totals, order[k])) return k;
        instance.pack(greedy, totals, order[k], true);
    }
    return order.size();
}

}  // namespace

MkpCore mkpCoreOf(const MkpInstance& instance, std::size_t width) {
    const std::vector<std::uint32_t> order(instance.ascendingUtility().rbegin(),
                                           instance.ascendingUtility().rend());
    const std::size_t n = order.size();
    width = std::min(width, n);
    const std::size_t split = splitPosition(instance, order);
    // Half the width goes ahead of the split, held within both ends: with n 10 and width 4, a
    // split at 6 gives first 4, a split at 1 gives 0 and a split at 10 gives 6. The inner min
    // keeps the unsigned subtraction from wrapping.
    const std::size_t first = std::min(split - std::min(split, width / 2), n - width);
    MkpCore core;
    core.ahead.assign(n, false);
    for (std::size_t k = 0; k < first; ++k) core.ahead[order[k]] = true;
    for (std::size_t k = first; k < first + width; ++k) core.items.push_back(order[k]);
    return core;
}

void drawCoreMember(const MkpCore& core, Selection& member) {
    member.assign(core.ahead.begin(), core.ahead.end());
    for (std::uint32_t j : core.items) member[j] = rng.chance(0.5);
}

void flipCoreGenes(const MkpCore& core, Selection& member, unsigned count) {
    const auto width = static_cast<std::uint32_t>(core.items.size());
    if (width == 0) return;
    for (unsigned k = 0; k < count; ++k) {
        // The same item drawn twice flips back, so two flips may leave the member as it was.
        const std::uint32_t j = core.items[rng.indexBelow(width)];
        member[j] = !member[j];
    }
}
