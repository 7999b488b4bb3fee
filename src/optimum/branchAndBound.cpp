#include "optimum/branchAndBound.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "optimum/searchResult.h"

namespace {

// A packed choice whose left-out branch is still to be searched, with the room and value the
// search had before packing it.
struct OpenBranch {
    std::size_t choice;
    std::int64_t room;
    std::int64_t value;
};

constexpr std::uint64_t nodesBetweenClockReads = 4096;

class Search {
  public:
    Search(const RatioSortedChoices& choices, std::int64_t capacity, std::int64_t incumbent,
           std::int64_t ceiling)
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
    std::int64_t openBound() const {
        std::int64_t bound = std::max(best, value + choices.bound(next, room));
        for (const OpenBranch& b : open)
            bound = std::max(bound, b.value + choices.bound(b.choice + 1, b.room));
        return bound;
    }

    bool improved() const { return !bestTaken.empty(); }
    std::int64_t bestValue() const { return best; }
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
        const OpenBranch branch = open.back();
        open.pop_back();
        taken[branch.choice] = false;
        room = branch.room;
        value = branch.value;
        next = branch.choice + 1;
        return true;
    }

    const RatioSortedChoices& choices;
    std::size_t next = 0;
    std::int64_t room;
    std::int64_t value = 0;
    std::int64_t best;
    std::int64_t ceiling;  // no packing is worth more
    std::vector<bool> taken;
    std::vector<bool> bestTaken;
    std::vector<OpenBranch> open;
};

}  // namespace

ChoiceSearch BranchAndBound::solve(const RatioSortedChoices& choices, std::int64_t capacity,
                                   const ChoiceSearch& incumbent, const Deadline& deadline,
                                   std::uint64_t nodeLimit) {
    Search search(choices, capacity, incumbent.value, incumbent.upperBound);
    const bool complete = search.run(deadline, nodeLimit);
    return searchResult(choices, incumbent, search, complete);
}
