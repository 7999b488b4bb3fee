#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "optimum/ratioSortedChoices.h"
#include "optimum/reducedProblem.h"

// Choices of one value and weight taken as bundles of 1, 2, 4, ... of them and the rest, so that
// every count of them is the count in one set of bundles: where many choices are alike, the
// searches decide a few bundles instead of each choice, and the packings worth reaching are the
// same.
struct BundledChoices {
    std::vector<OpenChoice> bundles;                // item: the bundle's place
    std::vector<std::vector<std::size_t>> members;  // the places of the choices in each bundle

    // None where the bundles would be more than an eighth as many as the choices.
    static std::optional<BundledChoices> of(const RatioSortedChoices& sorted);

    // The choices packed where the bundles `taken` are.
    std::vector<bool> choicesTaken(const std::vector<bool>& taken, std::size_t choiceCount) const;
};
