#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eoBit.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoPenaltyShape.h"
#include "lab/mkpFile.h"
#include "selection/eoConstraintComparison.h"

using Selection = eoBit<double>;

// What a selection packs: its value and every constraint's load.
struct MkpTotals {
    std::int64_t value = 0;
    std::vector<std::int64_t> loads;
};

// How the violation of m constraints is summed into one number: the excess weights, or each
// excess as a share of its capacity, so that constraints of different scale count alike.
enum class MkpViolation { summed, normalised };

// A problem as the handlings need it: the items ordered by pseudo-utility, value over the
// surrogate weight sum_i r_i w_ij, where r are the dual prices of the LP relaxation (Chu and
// Beasley's surrogate), or without them 1 / capacity.
class MkpInstance {
  public:
    MkpInstance(const MkpProblem& problem, const std::vector<double>& duals);

    const MkpProblem& problem() const { return source; }
    MkpTotals totals(const Selection& selection) const;
    bool fits(const MkpTotals& totals) const;
    double violation(const MkpTotals& totals, MkpViolation kind) const;
    // The largest value per unit of violation one item can add: the penalty's coefficient, so
    // that no item's value outweighs the penalty of the excess it adds.
    double steepestRatio(MkpViolation kind) const;
    // Lowest pseudo-utility first; ties in item order.
    const std::vector<std::uint32_t>& ascendingUtility() const { return byUtility; }

    void pack(Selection& selection, MkpTotals& totals, std::uint32_t item, bool in) const;
    bool fitsWith(const MkpTotals& totals, std::uint32_t item) const;

  private:
    const MkpProblem& source;
    std::vector<std::uint32_t> byUtility;
};

// Chu and Beasley's repair: drops packed items by ascending pseudo-utility until the selection
// fits, then packs unpacked ones by descending pseudo-utility that still fit. Whether it changed.
bool pseudoUtilityRepair(const MkpInstance& instance, Selection& selection, MkpTotals& totals);
// Drops packed items in random order until the selection fits.
bool randomMkpRepair(const MkpInstance& instance, Selection& selection, MkpTotals& totals);

enum class MkpHandling { death, penalty, randomRepair, pseudoUtilityRepair };

struct MkpScoring {
    MkpHandling handling = MkpHandling::pseudoUtilityRepair;
    eoPenaltyShape shape = eoPenaltyShape::linear;
    MkpViolation violation = MkpViolation::summed;
    // Share of repaired selections written back into the genes (1: Lamarckian, 0: a decoder).
    double writeBackShare = 1.0;
    // The penalty's coefficient; 0 for the largest value per unit of violation one item adds.
    double coefficient = 0.0;
    // ρ · shape(v), the lab's form, or shape(ρ v), the classic forms as usually written
    // (log2(1 + ρv), (ρv)²); the linear one is the same either way.
    bool coefficientInside = false;
};

// The best selection that fits among all it was shown.
class MkpAnswer {
  public:
    explicit MkpAnswer(const MkpInstance& instance) : instance(instance) {}
    void consider(const Selection& selection, const MkpTotals& totals);
    bool found() const { return haveOne; }
    std::int64_t value() const { return best.value; }
    // `Answer: <bits in item order> value <v> loads <l1> ... <lm>`, or `Answer: none`.
    std::string line() const;

  private:
    const MkpInstance& instance;
    bool haveOne = false;
    Selection chosen;
    MkpTotals best;
};

// Fitness of a selection under a handling; every selection scored (repaired or not) is shown to
// the answer.
class MkpScore : public eoEvalFunc<Selection> {
  public:
    MkpScore(const MkpInstance& instance, MkpAnswer& answer, MkpScoring scoring);
    void operator()(Selection& selection) override;

    // The value and violation of the genes last scored, as they stand after scoring (0 for a
    // repaired selection written back).
    const eoConstrainedScore& lastScore() const { return last; }
    // The fitness of a score under the handling and the coefficient now in force.
    double fitnessOf(const eoConstrainedScore& score) const;
    double penaltyCoefficient() const { return coefficient; }
    // An adaptive penalty moves it; the members' fitnesses are then re-derived from their scores.
    void setPenaltyCoefficient(double value) { coefficient = value; }

    // The swap descent over `items` (descending pseudo-utility), run where improveLast is
    // called; its visits count as evaluations, n visits one, rounded up per descent.
    void searchOver(std::vector<std::uint32_t> items) { searchItems = std::move(items); }
    // The descent on the selection last scored, if its repair was written back, within `room`
    // evaluations; returns those it spent.
    std::uint64_t improveLast(Selection& selection, std::uint64_t room);

  private:
    const MkpInstance& instance;
    MkpAnswer& answer;
    MkpScoring scoring;
    double coefficient;
    eoConstrainedScore last;
    Selection copy;
    MkpTotals lastTotals;
    std::vector<std::uint32_t> searchItems;
    bool lastWrittenBack = false;
};
