#pragma once

#include <cstdint>
#include <memory>

#include "optimum/choiceSearch.h"
#include "optimum/deadline.h"
#include "optimum/ratioSortedChoices.h"

// Dynamic programming over the choices around the break choice of the ratio order, widening that
// core one choice at a time on either side: states are the undominated (weight, value) pairs of
// the decisions made so far, and a state goes as soon as its LP bound over the choices not yet
// decided cannot beat the best packing found. Where values follow weights the branch-and-bound
// and the capacity table both give up long before this does.
class CoreStates {
  public:
    // When dead records are dropped: as the records fill, or (for tests, so that the best
    // packing's records lie in closed blocks when it happens) also at every close of a block,
    // where a record index it leaves astray throws std::logic_error.
    enum class Compaction { whenFull, atEveryBlockClose };

    CoreStates(const RatioSortedChoices& choices, std::int64_t capacity,
               Compaction compaction = Compaction::whenFull);
    ~CoreStates();

    // Starts from `incumbent` (a feasible packing and a proven bound, at which the search stops
    // as soon as a packing reaches it) or, after an earlier call, goes on from where that one
    // stopped, taking the incumbent's packing and bound where they are better. Past the
    // deadline or the memory limit the result is unproven and its bound is the largest over the
    // states still open; a later call with a larger limit continues the same states.
    ChoiceSearch advance(const ChoiceSearch& incumbent, const Deadline& deadline,
                         std::uint64_t memoryBytes);

    // One advance from the start.
    static ChoiceSearch solve(const RatioSortedChoices& choices, std::int64_t capacity,
                              const ChoiceSearch& incumbent, const Deadline& deadline,
                              std::uint64_t memoryBytes);

  private:
    class Search;

    const RatioSortedChoices& choices;
    std::int64_t capacity;
    Compaction compaction;
    std::unique_ptr<Search> search;
};
