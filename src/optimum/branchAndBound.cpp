#include "optimum/branchAndBound.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "optimum/searchResult.h"

namespace {

// A packed choice whose left-out branch is still to be searched, with the room and value the
// search had before packing it.
template <class Amount>
struct OpenBranch {
    std::size_t choice;
    Amount room;
    Amount value;
};

constexpr std::uint64_t nodesBetweenClockReads = 4096;

template <class Amount>
class Search {
  public:
    Search(const BasicRatioSortedChoices<Amount>& choices, Amount capacity, Amount incumbent,
           Amount ceiling)
        : choices(choices),
          room(capacity),
          best(incumbent),
          ceiling(ceiling),
          taken(choices.size(), false) {}

    // True when the whole tree was searched or a packing reached the ceiling.
    bool run(const Deadline& deadline, std::uint64_t nodeLimit) {
        for (std::uint64_t nodes = 1;; ++nodes) {
            if (best >= ceiling) return true;
            if (nodes > nodeLimit) return false;
            if (nodes % nodesBetweenClockReads == 0 && deadline.passed()) return false;
            if (!descend() && !backtrack()) return true;
        }
    }

    // The largest value any packing not yet ruled out could reach.
    Amount openBound() const {
        Amount bound = std::max(best, value + choices.bound(next, room));
        for (const OpenBranch<Amount>& b : open)
            bound = std::max(bound, b.value + choices.bound(b.choice + 1, b.room));
        return bound;
    }

    bool improved() const { return !bestTaken.empty(); }
    Amount bestValue() const { return best; }
    const std::vector<bool>& bestTakenSorted() const { return bestTaken; }

  private:
    // One step down the current branch; false when the branch is done.
    bool descend() {
        if (value + choices.bound(next, room) <= best) return false;
        if (next == choices.size()) {
            best = value;
            bestTaken = taken;
            return false;
        }
        const OpenChoice& choice = choices[next];
        taken[next] = choice.weight <= room;
        if (taken[next]) {
            open.push_back({next, room, value});
            room -= choice.weight;
            value += choice.value;
        }
        ++next;
        return true;
    }

    // Switches the deepest open branch to leaving its choice out; false when none is left.
    bool backtrack() {
        if (open.empty()) return false;
        const OpenBranch<Amount> branch = open.back();
        open.pop_back();
        taken[branch.choice] = false;
        room = branch.room;
        value = branch.value;
        next = branch.choice + 1;
        return true;
    }

    const BasicRatioSortedChoices<Amount>& choices;
    std::size_t next = 0;
    Amount room;
    Amount value = 0;
    Amount best;
    Amount ceiling;  // no packing is worth more
    std::vector<bool> taken;
    std::vector<bool> bestTaken;
    std::vector<OpenBranch<Amount>> open;
};

}  // namespace

template <class Amount>
BasicChoiceSearch<Amount> BasicBranchAndBound<Amount>::solve(
    const BasicRatioSortedChoices<Amount>& choices, Amount capacity,
    const BasicChoiceSearch<Amount>& incumbent, const Deadline& deadline, std::uint64_t nodeLimit) {
    Search<Amount> search(choices, capacity, incumbent.value, incumbent.upperBound);
    const bool complete = search.run(deadline, nodeLimit);
    return searchResult(choices, incumbent, search, complete);
}

template class BasicBranchAndBound<std::int64_t>;
template class BasicBranchAndBound<Total>;
