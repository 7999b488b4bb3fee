#include "optimum/bundledChoices.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace {

// Bundles pay where they are this many times fewer than the choices: the cardinality bounds
// count bundles, not choices, and lose most of their strength where values follow weights, which
// the bundles only make up for where they leave few decisions (a few hundred of ten thousand
// where every choice is a multiple of one of two; a few thousand where the weights repeat only
// because they are few, as in strongly correlated instances of small range, is too many).
constexpr std::size_t bundlingShare = 8;

// A bundle stays within the range of a single choice's value and weight, which the searches'
// products rely on.
constexpr std::int64_t largestBundled = (std::int64_t{1} << 31) - 1;

// The places of the choices alike, in groups: choices alike share a ratio, so each group lies
// within one run of equal ratios in ratio order, and there they share a weight.
std::vector<std::vector<std::size_t>> alikeGroups(const RatioSortedChoices& sorted) {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> run;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        run.push_back(k);
        const bool runEnds =
            k + 1 == sorted.size() || Total(sorted[k].value) * sorted[k + 1].weight !=
                                          Total(sorted[k + 1].value) * sorted[k].weight;
        if (!runEnds) continue;
        std::stable_sort(run.begin(), run.end(), [&](std::size_t a, std::size_t b) {
            return sorted[a].weight < sorted[b].weight;
        });
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (i == 0 || sorted[run[i]].weight != sorted[run[i - 1]].weight) groups.emplace_back();
            groups.back().push_back(sorted.placeOf(run[i]));
        }
        run.clear();
    }
    return groups;
}

// Whether the choices are of few enough kinds for bundles to pay, found without a sort: where
// they are not, in one pass over as few choices as show it.
bool fewKinds(const RatioSortedChoices& sorted) {
    // Value and weight side by side, exact below 2^32; past it two kinds may share a key, which
    // only makes bundling look more worth while: the groups themselves compare exactly.
    std::unordered_set<std::uint64_t> kinds;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        kinds.insert(static_cast<std::uint64_t>(sorted[k].value) << 32 ^
                     static_cast<std::uint64_t>(sorted[k].weight));
        if (bundlingShare * kinds.size() > sorted.size()) return false;
    }
    return true;
}

}  // namespace

std::optional<BundledChoices> BundledChoices::of(const RatioSortedChoices& sorted) {
    if (!fewKinds(sorted)) return std::nullopt;
    const std::vector<std::vector<std::size_t>> groups = alikeGroups(sorted);
    BundledChoices result;
    std::vector<OpenChoice> one(sorted.size());  // each choice by its place
    for (std::size_t k = 0; k < sorted.size(); ++k) one[sorted.placeOf(k)] = sorted[k];
    for (const std::vector<std::size_t>& group : groups) {
        const OpenChoice& c = one[group.front()];
        const std::int64_t most = largestBundled / std::max(c.value, c.weight);
        // Sizes 1, 2, 4, ... (none past `most`), then the rest: each at most one more than all
        // the smaller ones together, so that every count up to the group's is a sum of them.
        std::size_t size = 1;
        for (std::size_t first = 0; first < group.size();) {
            const std::size_t taken = std::min(size, group.size() - first);
            result.bundles.push_back({c.value * static_cast<std::int64_t>(taken),
                                      c.weight * static_cast<std::int64_t>(taken),
                                      result.bundles.size()});
            result.members.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(first),
                                        group.begin() + static_cast<std::ptrdiff_t>(first + taken));
            first += taken;
            if (static_cast<std::int64_t>(2 * size) <= most) size *= 2;
        }
    }
    if (bundlingShare * result.bundles.size() > sorted.size()) return std::nullopt;
    return result;
}

std::vector<bool> BundledChoices::choicesTaken(const std::vector<bool>& taken,
                                               std::size_t choiceCount) const {
    std::vector<bool> choices(choiceCount, false);
    for (std::size_t b = 0; b < bundles.size(); ++b)
        if (taken[b])
            for (std::size_t k : members[b]) choices[k] = true;
    return choices;
}
