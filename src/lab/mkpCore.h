#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lab/mkpHandling.h"

// The core of a problem: the items whose pseudo-utility lies nearest the split item, the first
// that the greedy (descending pseudo-utility, each item packed if it fits) cannot pack. Items
// ahead of the core are held packed and items behind it unpacked at the start, and mutation
// flips core items only: the search spends its evaluations where the LP leaves the choice open.
struct MkpCore {
    // The core items, by descending pseudo-utility.
    std::vector<std::uint32_t> items;
    // Whether item j is ahead of the core (always false for a core item).
    std::vector<bool> ahead;
};

// The `width` items centred on the split item in pseudo-utility order (all of them when width
// is n or more).
MkpCore mkpCoreOf(const MkpInstance& instance, std::size_t width);

// A member of the first population: the items ahead of the core packed, each core item packed
// by a fair coin, the rest unpacked.
void drawCoreMember(const MkpCore& core, Selection& member);

// Flips `count` core genes drawn with replacement, as the whole-string mutation does over all.
void flipCoreGenes(const MkpCore& core, Selection& member, unsigned count);
