/*
 * Improves a fitting selection by swapping one packed item for a more valuable one, refilling the
 * freed space after each swap. Every weight test is paid for through spend, so the budget ends the
 * search even while improvements remain. Only the listed items ever change, though the loads
 * include every packed item.
 */
#include "lab/mkpLocalSearch.h"

namespace {

bool fitsInstead(const MkpProblem& problem, const MkpTotals& totals, std::uint32_t out,
                 std::uint32_t in) {
    // Tests the exchange without touching the totals. With load 50 and capacity 52, replacing
    // weight 10 by 12 gives 52, which still fits.
    for (std::size_t i = 0; i < totals.loads.size(); ++i)
        if (totals.loads[i] - problem.weights[i][out] + problem.weights[i][in] >
            problem.capacities[i])
            return false;
    return true;
}

class Descent {
  public:
    Descent(const MkpInstance& instance, const std::vector<std::uint32_t>& items,
            Selection& selection, MkpTotals& totals, std::uint64_t most)
        : instance(instance), items(items), selection(selection), totals(totals), most(most) {}

    std::uint64_t run() {
        packWhatFits();
        while (swapOnce()) packWhatFits();
        return visits;
    }

  private:
    bool spend(std::uint64_t cost) {
        // A refused cost is not charged, so visits never passes most.
        if (visits + cost > most) return false;
        visits += cost;
        return true;
    }

    void packWhatFits() {
        for (std::uint32_t k : items)
            if (!selection[k]) {
                if (!spend(1)) return;
                if (instance.fitsWith(totals, k)) instance.pack(selection, totals, k, true);
            }
    }

    // The lowest-utility packed item first, for the highest-utility unpacked one worth more.
    bool swapOnce() {
        const MkpProblem& problem = instance.problem();
        for (auto out = items.rbegin(); out != items.rend(); ++out) {
            if (!selection[*out]) continue;
            for (std::uint32_t in : items) {
                // This filter reads no weights and costs nothing; only the fit test below is
                // charged.
                if (selection[in] || problem.values[in] <= problem.values[*out]) continue;
                if (!spend(2)) return false;
                if (fitsInstead(problem, totals, *out, in)) {
                    instance.pack(selection, totals, *out, false);
                    instance.pack(selection, totals, in, true);
                    return true;
                }
            }
        }
        return false;
    }

    const MkpInstance& instance;
    const std::vector<std::uint32_t>& items;
    Selection& selection;
    MkpTotals& totals;
    std::uint64_t most;
    std::uint64_t visits = 0;
};

}  // namespace

std::uint64_t swapDescent(const MkpInstance& instance, const std::vector<std::uint32_t>& items,
                          Selection& selection, MkpTotals& totals, std::uint64_t most) {
    return Descent(instance, items, selection, totals, most).run();
}
