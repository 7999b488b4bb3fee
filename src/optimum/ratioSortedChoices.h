#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "optimum/choiceSearch.h"
#include "optimum/reducedProblem.h"

// The open choices in decreasing order of value per unit of weight, with prefix sums, so that the
// LP (Dantzig) bound of any suffix costs one binary search. Sums, products and bounds are
// Amounts: 64-bit where values and weights lie within 2^31, 128-bit where they reach 2^62.
template <class Amount>
class BasicRatioSortedChoices {
  public:
    explicit BasicRatioSortedChoices(const std::vector<OpenChoice>& choices);

    std::size_t size() const { return sorted.size(); }
    const OpenChoice& operator[](std::size_t k) const { return sorted[k]; }

    // Floor of the LP optimum of choices first.. with `room` capacity, down to a multiple of
    // the values' greatest common divisor: no 0/1 packing of them beats it.
    Amount bound(std::size_t first, Amount room) const;

    // The first choice that does not fit where the choices are packed in ratio order into
    // `capacity` (size() where all fit): the break packing takes those before it.
    std::size_t breakChoice(Amount capacity) const;

    // The LP bound of the packings that take the other decision for choice k than the break
    // packing whose break choice is `breakAt`: packed, k's value on top of the bound with its
    // weight less room; left out, the bound with its weight more room (where it is packed
    // whole) less its value.
    Amount otherDecisionBound(std::size_t k, Amount capacity, std::size_t breakAt) const;

    // Every packing is worth a multiple of this.
    std::int64_t valueStep() const { return valueStep_; }

    // The largest multiple of valueStep() not above `value`.
    template <class Number>
    Number roundedDown(Number value) const {
        if (valueStep_ == 1) return value;
        const Number rest = value % valueStep_;
        return value - (rest < 0 ? rest + valueStep_ : rest);
    }

    // Every choice that still fits, in ratio order.
    BasicChoiceSearch<Amount> greedy(Amount capacity) const;

    // The place among the choices given of the choice k-th in ratio order.
    std::size_t placeOf(std::size_t k) const { return given[k]; }

    // Packing flags in ratio order turned into flags in the order the choices were given.
    std::vector<bool> inGivenOrder(const std::vector<bool>& takenSorted) const;

  private:
    // `given` in decreasing order of ratio, the cross products compared as Products.
    template <class Product>
    void sortByRatio(const std::vector<OpenChoice>& choices);

    std::vector<OpenChoice> sorted;
    std::vector<std::size_t> given;  // sorted[k] is choice given[k]
    std::vector<Amount> weightBefore;
    std::vector<Amount> valueBefore;
    std::int64_t valueStep_ = 1;
    bool smallValues = true;  // every value below 2^31
};
using RatioSortedChoices = BasicRatioSortedChoices<std::int64_t>;
extern template class BasicRatioSortedChoices<std::int64_t>;
extern template class BasicRatioSortedChoices<Total>;
