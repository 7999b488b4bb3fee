#pragma once

#include <algorithm>

#include "optimum/choiceSearch.h"
#include "optimum/ratioSortedChoices.h"

// What a search that started from `incumbent` established: its best packing where it beat the
// incumbent, proven when it ran to the end, and otherwise bounded by what it left open.
template <class Amount, class Search>
BasicChoiceSearch<Amount> searchResult(const BasicRatioSortedChoices<Amount>& choices,
                                       const BasicChoiceSearch<Amount>& incumbent,
                                       const Search& search, bool complete) {
    BasicChoiceSearch<Amount> result = incumbent;
    if (search.improved()) {
        result.value = search.bestValue();
        result.taken = choices.inGivenOrder(search.bestTakenSorted());
    }
    result.proven = complete;
    result.upperBound =
        complete ? result.value : std::min(incumbent.upperBound, search.openBound());
    return result;
}
