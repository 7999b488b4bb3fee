/*
 * Scores bit-string selections of a multidimensional knapsack and repairs those that overload a
 * constraint. MkpInstance fixes the item order once, and its pack keeps a selection and its
 * running totals in step, so the repairs never recount the loads. MkpScore computes the totals,
 * applies the chosen handling, shows the result to MkpAnswer and sets the fitness. It also keeps
 * the last score and totals, so improveLast has to follow the scoring of the same selection.
 */
#include "lab/mkpHandling.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>

#include "lab/mkpLocalSearch.h"
#include "random/eoRng.h"

namespace {

// The share of capacity i one unit of weight takes; a capacity of 0 counts its excess whole.
double unitShare(const MkpProblem& problem, std::size_t i, MkpViolation kind) {
    // Treating a capacity of 0 like the summed kind avoids a division by zero. With capacity 50 an
    // excess of 5 counts 0.1 when normalised; with capacity 0 it counts 5.
    if (kind == MkpViolation::summed || problem.capacities[i] == 0) return 1.0;
    return 1.0 / static_cast<double>(problem.capacities[i]);
}

}  // namespace

// Keeps a reference to the problem, which must outlive the instance. Without duals every price
// falls back to 1 / capacity. With prices 0.5 and 1 and weights 2 and 4, the surrogate is 5, so a
// value of 10 gives utility 2.
MkpInstance::MkpInstance(const MkpProblem& problem, const std::vector<double>& duals)
    : source(problem), byUtility(problem.itemCount()) {
    const std::size_t n = problem.itemCount();
    std::vector<double> utility(n);
    for (std::size_t j = 0; j < n; ++j) {
        double surrogate = 0.0;
        for (std::size_t i = 0; i < problem.constraintCount(); ++i) {
            const double price =
                i < duals.size() ? duals[i] : unitShare(problem, i, MkpViolation::normalised);
            surrogate += price * static_cast<double>(problem.weights[i][j]);
        }
        // An item of no surrogate weight ranks above all others: dropped last, packed first. It
        // also keeps 0 / 0 out of the sort, where a NaN would break the ordering.
        utility[j] = surrogate > 0.0 ? static_cast<double>(problem.values[j]) / surrogate
                                     : std::numeric_limits<double>::infinity();
    }
    for (std::uint32_t j = 0; j < n; ++j) byUtility[j] = j;
    std::stable_sort(byUtility.begin(), byUtility.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return utility[a] < utility[b]; });
}

MkpTotals MkpInstance::totals(const Selection& selection) const {
    MkpTotals totals;
    // The loads get one entry per constraint even when nothing is packed. The checks below loop
    // over loads, so an empty vector would pass as fitting.
    totals.loads.assign(source.constraintCount(), 0);
    for (std::size_t j = 0; j < selection.size(); ++j)
        if (selection[j]) {
            totals.value += source.values[j];
            for (std::size_t i = 0; i < totals.loads.size(); ++i)
                totals.loads[i] += source.weights[i][j];
        }
    return totals;
}

bool MkpInstance::fits(const MkpTotals& totals) const {
    for (std::size_t i = 0; i < totals.loads.size(); ++i)
        if (totals.loads[i] > source.capacities[i]) return false;
    return true;
}

bool MkpInstance::fitsWith(const MkpTotals& totals, std::uint32_t item) const {
    for (std::size_t i = 0; i < totals.loads.size(); ++i)
        if (totals.loads[i] + source.weights[i][item] > source.capacities[i]) return false;
    return true;
}

// Slack in one constraint does not offset excess in another. Loads 12 and 4 against capacities 10
// and 9 give 2 when summed and 0.2 when normalised.
double MkpInstance::violation(const MkpTotals& totals, MkpViolation kind) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < totals.loads.size(); ++i)
        if (const std::int64_t excess = totals.loads[i] - source.capacities[i]; excess > 0)
            sum += static_cast<double>(excess) * unitShare(source, i, kind);
    return sum;
}

// Weights of 0 are skipped, as they add no violation and would divide by zero. With one
// constraint, summed, values 60 and 50 and weights 3 and 10 give ratios 20 and 5, so 20 is
// returned.
double MkpInstance::steepestRatio(MkpViolation kind) const {
    double steepest = 0.0;
    for (std::size_t j = 0; j < source.itemCount(); ++j)
        for (std::size_t i = 0; i < source.constraintCount(); ++i)
            if (const double share =
                    static_cast<double>(source.weights[i][j]) * unitShare(source, i, kind);
                share > 0.0)
                steepest = std::max(steepest, static_cast<double>(source.values[j]) / share);
    return steepest;
}

// The item must be in the opposite state beforehand: packing a packed item would count its value
// and weights twice. The totals must belong to this selection.
void MkpInstance::pack(Selection& selection, MkpTotals& totals, std::uint32_t item, bool in) const {
    selection[item] = in;
    const std::int64_t sign = in ? 1 : -1;
    totals.value += sign * source.values[item];
    for (std::size_t i = 0; i < totals.loads.size(); ++i)
        totals.loads[i] += sign * source.weights[i][item];
}

bool pseudoUtilityRepair(const MkpInstance& instance, Selection& selection, MkpTotals& totals) {
    const auto& order = instance.ascendingUtility();
    bool changed = false;
    // The fit is tested before each drop, so a selection that already fits loses nothing.
    // Capacities are non-negative, so an emptied selection fits and the loop always ends with one
    // that does.
    for (auto j = order.begin(); j != order.end() && !instance.fits(totals); ++j)
        if (selection[*j]) {
            instance.pack(selection, totals, *j, false);
            changed = true;
        }
    // This pass also runs on selections that fitted from the start. One pass is enough: loads only
    // grow here, so an item refused once cannot fit later.
    for (auto j = order.rbegin(); j != order.rend(); ++j)
        if (!selection[*j] && instance.fitsWith(totals, *j)) {
            instance.pack(selection, totals, *j, true);
            changed = true;
        }
    return changed;
}

bool randomMkpRepair(const MkpInstance& instance, Selection& selection, MkpTotals& totals) {
    std::vector<std::uint32_t> packed;
    for (std::uint32_t j = 0; j < selection.size(); ++j)
        if (selection[j]) packed.push_back(j);
    bool changed = false;
    while (!instance.fits(totals) && !packed.empty()) {
        const auto k = rng.indexBelow(static_cast<std::uint32_t>(packed.size()));
        // Moving the drawn item to the back lets it be removed in constant time, and each item
        // still packed stays equally likely to be drawn next.
        std::swap(packed[k], packed.back());
        instance.pack(selection, totals, packed.back(), false);
        packed.pop_back();
        changed = true;
    }
    return changed;
}

void MkpAnswer::consider(const Selection& selection, const MkpTotals& totals) {
    // Equal values keep the earlier selection. haveOne is tested separately so that a first
    // selection of value 0 is still accepted.
    if (!instance.fits(totals) || (haveOne && totals.value <= best.value)) return;
    haveOne = true;
    chosen = selection;
    best = totals;
}

std::string MkpAnswer::line() const {
    if (!haveOne) return "Answer: none";
    std::ostringstream os;
    os << "Answer: ";
    for (bool gene : chosen) os << (gene ? '1' : '0');
    os << " value " << best.value << " loads";
    for (std::int64_t load : best.loads) os << ' ' << load;
    return os.str();
}

MkpScore::MkpScore(const MkpInstance& instance, MkpAnswer& answer, MkpScoring scoring)
    : instance(instance),
      answer(answer),
      scoring(scoring),
      coefficient(scoring.coefficient > 0.0 ? scoring.coefficient
                                            : instance.steepestRatio(scoring.violation)) {}

// Infeasible under death scores 0, and no feasible fitness is lower because values are
// non-negative. With the quadratic shape, coefficient 5 and violation 3, the penalty is 225 inside
// and 45 outside.
double MkpScore::fitnessOf(const eoConstrainedScore& score) const {
    if (score.feasible()) return score.objective;
    if (scoring.handling == MkpHandling::death) return 0.0;
    if (scoring.coefficientInside)
        return score.objective - eoPenaltyGrowth(scoring.shape, coefficient * score.violation);
    return score.objective - coefficient * eoPenaltyGrowth(scoring.shape, score.violation);
}

void MkpScore::operator()(Selection& selection) {
    // A selection with a valid fitness is skipped, and the last score then still describes an
    // earlier one. Callers that change genes must invalidate first.
    if (!selection.isInvalid()) return;
    MkpTotals totals = instance.totals(selection);
    if (scoring.handling == MkpHandling::randomRepair ||
        scoring.handling == MkpHandling::pseudoUtilityRepair) {
        const bool writeBack = rng.chance(scoring.writeBackShare);
        copy = selection;
        Selection& repaired = writeBack ? selection : copy;
        // Measured before the repair changes totals: genes that stay unrepaired keep their own
        // violation in the last score, although their fitness is the repaired value.
        const double violation = writeBack ? 0.0 : instance.violation(totals, scoring.violation);
        if (scoring.handling == MkpHandling::randomRepair)
            randomMkpRepair(instance, repaired, totals);
        else
            pseudoUtilityRepair(instance, repaired, totals);
        answer.consider(repaired, totals);
        last = {static_cast<double>(totals.value), violation};
        lastTotals = totals;
        lastWrittenBack = writeBack;
        selection.setFitness(static_cast<double>(totals.value));
        return;
    }
    answer.consider(selection, totals);
    last = {static_cast<double>(totals.value), instance.violation(totals, scoring.violation)};
    selection.setFitness(fitnessOf(last));
}

std::uint64_t MkpScore::improveLast(Selection& selection, std::uint64_t room) {
    // A decoded member keeps its genes: what the search would improve is not what it carries.
    if (!lastWrittenBack || searchItems.empty()) return 0;
    const std::uint64_t n = instance.problem().itemCount();
    // Converts evaluations into visits, saturating instead of overflowing. The visits cannot
    // exceed room * n, so the rounded-up result stays within room: with n = 100, 250 visits cost 3
    // evaluations.
    const std::uint64_t most = room > UINT64_MAX / n ? UINT64_MAX : room * n;
    const std::uint64_t visits = swapDescent(instance, searchItems, selection, lastTotals, most);
    answer.consider(selection, lastTotals);
    last = {static_cast<double>(lastTotals.value), 0.0};
    selection.setFitness(static_cast<double>(lastTotals.value));
    return (visits + n - 1) / n;
}
