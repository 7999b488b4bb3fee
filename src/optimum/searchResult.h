#pragma once

#include <algorithm>

#include "optimum/choiceSearch.h"
#include "optimum/ratioSortedChoices.h"

// What a search that started from `incumbent` established: its best packing where it beat the
// incumbent, proven when it ran to the end, and otherwise bounded by what it left open.
template <class Search>
ChoiceSearch searchResult(const RatioSortedChoices& choices, const ChoiceSearch& incumbent,
                          const Search& search, bool complete) {
    ChoiceSearch result = incumbent;
    if (search.improved()) {
        result.value = search.bestValue();
        result.taken = choices.inGivenOrder(search.bestTakenSorted());
    }
    result.proven = complete;
    result.upperBound =
        complete ? result.value : std::min(incumbent.upperBound, search.openBound());
    return result;
}
