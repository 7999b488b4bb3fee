#pragma once

#include <cstdint>
#include <vector>

#include "lab/mkpHandling.h"

// First-improvement 1-1 swaps over `items` (descending pseudo-utility) on a selection that fits:
// a packed item is exchanged for an unpacked one of higher value that fits in its place, then
// every unpacked item that fits is packed, until no swap improves or the visits reach `most`.
// Returns the visits made, the unit of its cost: testing an add visits one item's weights,
// testing a swap two, where scoring a whole selection visits all n.
std::uint64_t swapDescent(const MkpInstance& instance, const std::vector<std::uint32_t>& items,
                          Selection& selection, MkpTotals& totals, std::uint64_t most);
