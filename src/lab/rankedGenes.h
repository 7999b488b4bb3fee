#pragma once

#include <cstdint>
#include <vector>

#include "lab/labInstance.h"

// A selection's genes by rank in the ratio order, 64 a word, kept in step with the selection: the
// walks in that order then read words and skip the ranks they cannot use, instead of fetching a
// gene per item through the order.
class RankedGenes {
  public:
    // Reads every gene of the selection through the order.
    void read(const LabInstance& instance, const Selection& selection);
    // No item packed.
    void clear(std::size_t items);

    bool has(std::uint32_t rank) const { return (bits[rank / 64] >> (rank % 64) & 1u) != 0; }
    void set(std::uint32_t rank, bool in) {
        const std::uint64_t bit = std::uint64_t(1) << (rank % 64);
        bits[rank / 64] = in ? bits[rank / 64] | bit : bits[rank / 64] & ~bit;
    }
    std::vector<std::uint64_t>& words() { return bits; }
    const std::vector<std::uint64_t>& words() const { return bits; }

  private:
    std::vector<std::uint64_t> bits;
};

// The genes of ranks [64 w, 64 w + 64) as one word (bit r % 64: rank r), fetched through the order:
// 16 or 8 a step on the 512-bit and 256-bit paths where the genes are words in place.
std::uint64_t rankedWord(const LabInstance& instance, const Selection& selection, std::size_t w);

// The totals of the items of ranks 64 w + k for the bits k set in `bits`, on the 512-bit path 8
// items a step.
KnapsackTotals rankedTotals(const LabInstance& instance, std::size_t w, std::uint64_t bits);

// How many of the `count` places from `places` on can be passed over as naming no item whose fill
// weight (`fill`, by item) is at most `room`: whole runs of 16 or 8 on the vector paths, none on
// the portable one. Every place it passes fits nowhere; it may stop before one that does not fit.
std::size_t unfitRun(const std::vector<std::int32_t>& fill, const unsigned* places,
                     std::size_t count, std::int64_t room);

// The 64 marks of 0 or 1 from `marks` on as one word, bit k set where mark k is: marks are stores
// that do not wait on one another, where setting bits of words would.
std::uint64_t markedWord(const std::uint8_t* marks);

// The 64 values from `values` on as one word, bit k set where value k is below `bound`.
std::uint64_t belowWord(const std::int32_t* values, std::int64_t bound);

// Takes out of the selection the items that weigh something of rank `stop` or worse, a word of
// genes against 64 keys at a time (16 or 8 a step on the vector paths).
void dropRanksFrom(const LabInstance& instance, Selection& selection, std::uint32_t stop);

// Packs the item of rank r or takes it out of the selection and its ranked genes, the totals
// following.
inline void packRank(const LabInstance& instance, Selection& selection, RankedGenes& ranked,
                     KnapsackTotals& totals, std::uint32_t rank, bool in) {
    ranked.set(rank, in);
    pack(selection, totals, instance.itemsByRatio()[rank], instance.ratioOrder()[rank], in);
}

// Packs the unpacked items of positive value, best value per unit of weight first, that still fit.
// A block of ranks none of whose items fits the room is skipped whole, and the walk ends where no
// later item fits it.
bool fillGreedily(const LabInstance& instance, Selection& selection, RankedGenes& ranked,
                  KnapsackTotals& totals);
bool fillGreedily(const LabInstance& instance, Selection& selection, KnapsackTotals& totals);
