#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "optimum/choiceSearch.h"
#include "optimum/ratioSortedChoices.h"
#include "optimum/reducedProblem.h"

// The choices whose other decision than the break packing's can still lead past a value by an LP
// bound, with the decisions of the rest, which every packing worth more keeps: the searches go on
// over the open ones alone. Made only where that pays, leaving fewer than half the choices open.
struct NarrowedChoices {
    std::vector<OpenChoice> open;  // item: the choice's place among those narrowed
    std::vector<bool> packed;      // the decisions kept, by the choices' places
    std::int64_t packedValue = 0;
    std::int64_t packedWeight = 0;

    // By the LP bound with each decision forced, over the choices sorted, against `toBeat`.
    static std::optional<NarrowedChoices> byForcedBounds(const std::vector<OpenChoice>& choices,
                                                         const RatioSortedChoices& sorted,
                                                         std::int64_t capacity,
                                                         std::int64_t toBeat);

    // Before any sort, at the ratio where the LP optimum splits a choice, found by partitions in
    // linear expected time: taking the other decision for a choice costs the LP at least the
    // distance of its value from that ratio times its weight (Dembo and Hammer's bound). Weaker
    // than the bound with the decision forced, but found in one pass where the sort would take
    // most of the time. Against the better of `toBeat` and `packing`, which it makes: every
    // choice richer than the split, then the greedy packing of the choices nearest it in ratio,
    // and last that of those of the rest light enough for the room left.
    static std::optional<NarrowedChoices> atSplit(const std::vector<OpenChoice>& choices,
                                                  std::int64_t capacity, std::int64_t toBeat,
                                                  ChoiceSearch& packing);
};
