/*
 * Turns 64 genes, keys, marks or values at a time into one word whose bit k answers for entry k,
 * and fills a knapsack greedily over such words. The functions outside the namespace choose
 * between 512-bit, 256-bit and portable kernels by what vectorLanes reports, and keep the choice
 * in local statics, so it is made once. The kernels of one job agree on the result, save for
 * unfitRun, whose count depends on the run length. The greedy fill needs the ranked genes and the
 * totals to match the selection on entry, and packRank keeps the three in step from there.
 */
#include "lab/rankedGenes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/bitWords.h"
#include "core/vectorLanes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

using vectorLanes::Path;

#if defined(__x86_64__) && defined(__GNUC__)
// The genes as 32-bit words: bit i of the selection is bit i % 32 of word i / 32. Zero-masking
// forms: the plain ones trip GCC 12's uninitialised-value warning.
__attribute__((target("avx512f"))) std::uint64_t gathered512(const std::uint32_t* genes,
                                                             const std::uint32_t* places) {
    std::uint64_t word = 0;
    constexpr __mmask16 all = 0xFFFF;
    const __m512i low = _mm512_set1_epi32(31);
    const __m512i one = _mm512_set1_epi32(1);
    for (int q = 0; q < 4; ++q) {
        // Four steps of 16 places fill the word, so 64 places must be readable. Place 70 reads
        // 32-bit word 70 / 32 = 2 and tests its bit 70 % 32 = 6.
        const __m512i place = _mm512_loadu_si512(places + 16 * q);
        const __m512i words = _mm512_mask_i32gather_epi32(
            _mm512_setzero_si512(), all, _mm512_maskz_srli_epi32(all, place, 5), genes, 4);
        const __m512i bit =
            _mm512_maskz_sllv_epi32(all, one, _mm512_maskz_and_epi32(all, place, low));
        // The 16-bit mask is widened before the shift, as an int could not be shifted by 32 or 48.
        // Lane 3 of step 2 lands on bit 35.
        word |= std::uint64_t(_mm512_test_epi32_mask(words, bit)) << (16 * q);
    }
    return word;
}

__attribute__((target("avx2"))) std::uint64_t gathered256(const std::uint32_t* genes,
                                                          const std::uint32_t* places) {
    std::uint64_t word = 0;
    const __m256i low = _mm256_set1_epi32(31);
    const __m256i one = _mm256_set1_epi32(1);
    for (int q = 0; q < 8; ++q) {
        const __m256i place = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(places + 8 * q));
        const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(genes),
                                                     _mm256_srli_epi32(place, 5), 4);
        const __m256i bit = _mm256_sllv_epi32(one, _mm256_and_si256(place, low));
        // AVX2 has no mask registers: a lane that equals its bit turns to all ones, and movemask
        // takes the top bit of each lane. A test for greater than zero would miss bit 31, which
        // makes the lane negative.
        const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(words, bit), bit);
        word |= std::uint64_t(_mm256_movemask_ps(_mm256_castsi256_ps(set))) << (8 * q);
    }
    return word;
}
// Bit k is set where keys[k] is at most `stop`, so a key equal to `stop` is kept.
__attribute__((target("avx512f"))) std::uint64_t kept512(const std::uint32_t* keys,
                                                         std::uint32_t stop) {
    std::uint64_t word = 0;
    const __m512i last = _mm512_set1_epi32(static_cast<int>(stop));
    for (int q = 0; q < 4; ++q)
        word |= std::uint64_t(_mm512_cmple_epu32_mask(_mm512_loadu_si512(keys + 16 * q), last))
                << (16 * q);
    return word;
}

// Keys and ranks stay below 2^31, so the signed compare serves.
__attribute__((target("avx2"))) std::uint64_t kept256(const std::uint32_t* keys,
                                                      std::uint32_t stop) {
    std::uint64_t word = 0;
    const __m256i last = _mm256_set1_epi32(static_cast<int>(stop));
    for (int q = 0; q < 8; ++q) {
        const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + 8 * q));
        const __m256i dropped = _mm256_cmpgt_epi32(key, last);
        // The compare finds the keys to drop, so its mask is inverted. Without & 0xFF the
        // inversion would also set the bits above these eight lanes and keep every later key.
        word |= std::uint64_t(~_mm256_movemask_ps(_mm256_castsi256_ps(dropped)) & 0xFF) << (8 * q);
    }
    return word;
}

// Testing a byte against itself sets its bit when it is not zero. The byte test belongs to
// AVX-512BW, which is why markedWord asks for more than the 512-bit path.
__attribute__((target("avx512f,avx512bw"))) std::uint64_t marked512(const std::uint8_t* marks) {
    const __m512i bytes = _mm512_loadu_si512(marks);
    return _mm512_test_epi8_mask(bytes, bytes);
}

__attribute__((target("avx2"))) std::uint64_t marked256(const std::uint8_t* marks) {
    std::uint64_t word = 0;
    for (int half = 0; half < 2; ++half) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(marks) + half);
        const __m256i zero = _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256());
        // The compare finds the zero marks, hence the inversion. It is done on 32 unsigned bits,
        // so that widening the first half's mask leaves the upper 32 bits clear for the second
        // half.
        word |= std::uint64_t(~static_cast<std::uint32_t>(_mm256_movemask_epi8(zero)))
                << (32 * half);
    }
    return word;
}

// The compare is strict and signed: a value equal to the bound leaves its bit clear.
__attribute__((target("avx512f"))) std::uint64_t below512(const std::int32_t* values,
                                                          std::int32_t bound) {
    std::uint64_t word = 0;
    const __m512i limit = _mm512_set1_epi32(bound);
    for (int q = 0; q < 4; ++q)
        word |= std::uint64_t(_mm512_cmplt_epi32_mask(_mm512_loadu_si512(values + 16 * q), limit))
                << (16 * q);
    return word;
}

__attribute__((target("avx2"))) std::uint64_t below256(const std::int32_t* values,
                                                       std::int32_t bound) {
    std::uint64_t word = 0;
    const __m256i limit = _mm256_set1_epi32(bound);
    for (int q = 0; q < 8; ++q) {
        const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 8 * q));
        // AVX2 offers greater-than for signed lanes, so value < limit is asked as limit > value.
        const __m256i below = _mm256_cmpgt_epi32(limit, value);
        word |= std::uint64_t(_mm256_movemask_ps(_mm256_castsi256_ps(below))) << (8 * q);
    }
    return word;
}

// An item is a 64-bit lane, its value the low half and its weight the high one, each widened with
// its sign; masked loads read nothing past the last item. Zero-masking forms and sums through
// memory, as above.
__attribute__((target("avx512f"))) KnapsackTotals totals512(const KnapsackItem* items,
                                                            std::uint64_t bits) {
    constexpr __mmask8 all = 0xFF;
    __m512i values = _mm512_setzero_si512();
    __m512i weights = _mm512_setzero_si512();
    for (int q = 0; q < 8; ++q) {
        // The cast keeps the eight bits of this step's items. Lanes whose bit is clear load as
        // zero and add nothing to either sum.
        const auto lanes = static_cast<__mmask8>(bits >> (8 * q));
        const __m512i pair = _mm512_maskz_loadu_epi64(lanes, items + 8 * q);
        // Shifting left by 32 pushes the weight out, and the arithmetic shift back spreads the
        // value's sign: a low half holding -5 becomes a 64-bit -5.
        const __m512i value =
            _mm512_maskz_srai_epi64(all, _mm512_maskz_slli_epi64(all, pair, 32), 32);
        values = _mm512_maskz_add_epi64(all, values, value);
        weights = _mm512_maskz_add_epi64(all, weights, _mm512_maskz_srai_epi64(all, pair, 32));
    }
    std::int64_t valueLanes[8];
    std::int64_t weightLanes[8];
    _mm512_storeu_si512(valueLanes, values);
    _mm512_storeu_si512(weightLanes, weights);
    KnapsackTotals totals;
    for (int k = 0; k < 8; ++k) {
        totals.value += valueLanes[k];
        totals.weight += weightLanes[k];
    }
    return totals;
}

// Places at or past `items` name no item and fit nowhere; masked gathers do not read for them.
__attribute__((target("avx512f"))) std::size_t unfit512(const std::int32_t* fill,
                                                        const unsigned* places, std::size_t count,
                                                        std::uint32_t items, std::int32_t room) {
    const __m512i limit = _mm512_set1_epi32(static_cast<int>(items));
    const __m512i left = _mm512_set1_epi32(room);
    std::size_t k = 0;
    // Only whole runs are looked at, so the last count % 16 places are left to the caller. With 40
    // places and the first fit at index 20, the run from 16 stops the walk and 16 is returned;
    // with no fit at all, 32.
    for (; k + 16 <= count; k += 16) {
        const __m512i place = _mm512_loadu_si512(places + k);
        const __mmask16 named = _mm512_cmplt_epu32_mask(place, limit);
        const __m512i weight =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), named, place, fill, 4);
        // The compare is masked too: a lane that names no item holds weight 0, which would
        // otherwise seem to fit a room of 0 or more.
        if (_mm512_mask_cmple_epi32_mask(named, weight, left) != 0) break;
    }
    return k;
}

__attribute__((target("avx2"))) std::size_t unfit256(const std::int32_t* fill,
                                                     const unsigned* places, std::size_t count,
                                                     std::uint32_t items, std::int32_t room) {
    // Needs at least one item: for 0 the subtraction would wrap and every place would count as
    // named. unfitRun returns before that.
    const __m256i top = _mm256_set1_epi32(static_cast<int>(items - 1));
    const __m256i left = _mm256_set1_epi32(room);
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i place = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(places + k));
        // Unsigned place <= items - 1, as min(place, items - 1) == place.
        const __m256i named = _mm256_cmpeq_epi32(_mm256_min_epu32(place, top), place);
        const __m256i weight = _mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(fill), place, named, 4);
        // A lane fits when it names an item and its weight is not above the room; andnot inverts
        // the first operand, the too-heavy lanes.
        const __m256i fits = _mm256_andnot_si256(_mm256_cmpgt_epi32(weight, left), named);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(fits)) != 0) break;
    }
    return k;
}
// Tells the functions below that the vector kernels are compiled in; whether the processor can run
// them is still asked at run time.
#define RANKED_GENES_GATHER 1
#endif

// Eight marks of 0 or 1 become eight bits by one product, each mark landing on a bit of its own.
std::uint64_t markedOneByOne(const std::uint8_t* marks) {
    std::uint64_t word = 0;
    for (int eighth = 0; eighth < 8; ++eighth) {
        std::uint64_t eight;
        std::memcpy(&eight, marks + 8 * eighth, sizeof eight);
        // Read little-endian, mark j is bit 8 j, and the factor's bit 56 - 7 j moves it to bit 56
        // + j. Mark 3 goes from bit 24 to bit 59, and the shift by 56 leaves bit 3. No two partial
        // products share a bit, so nothing carries, as long as the marks are 0 or 1.
        word |= (eight * 0x0102040810204080u) >> 56 << (8 * eighth);
    }
    return word;
}

// Takes a short last word as well: the bits from `count` on stay 0.
std::uint64_t keptOneByOne(const std::uint32_t* keys, std::size_t count, std::uint32_t stop) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < count; ++k) word |= std::uint64_t(keys[k] <= stop) << k;
    return word;
}

// Goes through loadWord, so it does not need the genes to lie in memory as words. The words have
// 64 bits here: place 70 is bit 6 of word 1.
std::uint64_t gatheredOneByOne(const Selection& selection, const std::uint32_t* places,
                               std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < count; ++k)
        word |= (bitWords::loadWord(selection, places[k] / 64) >> (places[k] % 64) & 1u) << k;
    return word;
}

}  // namespace

std::uint64_t rankedWord(const LabInstance& instance, const Selection& selection, std::size_t w) {
    const std::uint32_t* places = instance.ratioOrder().data() + w * 64;
    // w must name an existing word, or the unsigned subtraction wraps. With 130 ranks, word 2 has
    // a count of 2.
    const std::size_t count = std::min<std::size_t>(64, instance.ratioOrder().size() - w * 64);
#if defined(RANKED_GENES_GATHER)
    // The kernels load 64 places whatever the count and read the genes straight from memory, so a
    // short last word or genes not held as words take the portable way.
    if (bitWords::wordsInPlace && count == 64) {
        static const Path path = vectorLanes::chosenPath();
        const auto* genes = static_cast<const std::uint32_t*>(bitWords::wordAddress(selection, 0));
        if (path == Path::lanes512) return gathered512(genes, places);
        if (path == Path::lanes256) return gathered256(genes, places);
    }
#endif
    return gatheredOneByOne(selection, places, count);
}

// The keys stand in the order of the genes, not of the ranks, so each mask applies directly to the
// selection's word w. Neither totals nor ranked genes are touched: a caller that holds them must
// bring them up to date.
void dropRanksFrom(const LabInstance& instance, Selection& selection, std::uint32_t stop) {
    const std::size_t n = instance.dropKeys().size();
    for (std::size_t w = 0; w * 64 < n; ++w) {
        const std::uint32_t* keys = instance.dropKeys().data() + w * 64;
        const std::size_t count = std::min<std::size_t>(64, n - w * 64);
        std::uint64_t kept;
#if defined(RANKED_GENES_GATHER)
        static const Path path = vectorLanes::chosenPath();
        if (count == 64 && path == Path::lanes512)
            kept = kept512(keys, stop);
        else if (count == 64 && path == Path::lanes256)
            kept = kept256(keys, stop);
        else
#endif
            kept = keptOneByOne(keys, count, stop);
        bitWords::storeWord(selection, w, bitWords::loadWord(selection, w) & kept);
    }
}

std::uint64_t markedWord(const std::uint8_t* marks) {
#if defined(RANKED_GENES_GATHER)
    static const bool bytes512 = vectorLanes::has512HalfWords();
    static const bool bytes256 = vectorLanes::has256();
    if (bytes512) return marked512(marks);
    if (bytes256) return marked256(marks);
#endif
    return markedOneByOne(marks);
}

std::uint64_t belowWord(const std::int32_t* values, std::int64_t bound) {
    // Bounds outside 32 bits are settled before the narrowing, which would change them. Above the
    // largest value everything is below the bound; at the smallest or under it, nothing is. The
    // largest value itself goes on to the compare, since an equal entry is not below it.
    if (bound > std::numeric_limits<std::int32_t>::max()) return ~std::uint64_t(0);
    if (bound <= std::numeric_limits<std::int32_t>::min()) return 0;
    const auto limit = static_cast<std::int32_t>(bound);
#if defined(RANKED_GENES_GATHER)
    static const Path path = vectorLanes::chosenPath();
    if (path == Path::lanes512) return below512(values, limit);
    if (path == Path::lanes256) return below256(values, limit);
#endif
    std::uint64_t word = 0;
    for (int k = 0; k < 64; ++k) word |= std::uint64_t(values[k] < limit) << k;
    return word;
}

// `bits` must be clear past the last rank, as a set bit there would read beyond the items.
KnapsackTotals rankedTotals(const LabInstance& instance, std::size_t w, std::uint64_t bits) {
    const KnapsackItem* items = instance.itemsByRatio().data() + w * 64;
#if defined(RANKED_GENES_GATHER)
    static const bool lanes512 = vectorLanes::has512();
    if (lanes512) return totals512(items, bits);
#endif
    KnapsackTotals totals;
    // bits & (bits - 1) clears the lowest set bit, so the loop runs once per chosen item: 10100 in
    // binary visits ranks 2 and 4 of the word.
    for (; bits != 0; bits &= bits - 1) {
        const KnapsackItem& item = items[std::countr_zero(bits)];
        totals.value += item.value;
        totals.weight += item.weight;
    }
    return totals;
}

std::size_t unfitRun(const std::vector<std::int32_t>& fill, const unsigned* places,
                     std::size_t count, std::int64_t room) {
    const auto items = static_cast<std::uint32_t>(fill.size());
    // With no items no place names one, so all can be passed over.
    if (items == 0) return count;
#if defined(RANKED_GENES_GATHER)
    // Clamped rather than cut to 32 bits: a room of 2^32 would be cut to 0 and make fitting items
    // look too heavy.
    const auto left = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        room, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    static const Path path = vectorLanes::chosenPath();
    if (path == Path::lanes512) return unfit512(fill.data(), places, count, items, left);
    if (path == Path::lanes256) return unfit256(fill.data(), places, count, items, left);
#endif
    // Passing nothing over is a valid answer, since the count is only a lower bound: the caller
    // must check the place it lands on itself.
    return 0;
}

void RankedGenes::read(const LabInstance& instance, const Selection& selection) {
    // Rounds up to whole words: 130 items take (130 + 63) / 64 = 3. The unused bits of the last
    // word are read as 0.
    bits.resize((instance.ratioOrder().size() + 63) / 64);
    for (std::size_t w = 0; w < bits.size(); ++w) bits[w] = rankedWord(instance, selection, w);
}

void RankedGenes::clear(std::size_t items) { bits.assign((items + 63) / 64, 0); }

// Returns whether it packed anything. `fill` goes by rank here, so r indexes it and the ranked
// genes alike.
bool fillGreedily(const LabInstance& instance, Selection& selection, RankedGenes& ranked,
                  KnapsackTotals& totals) {
    const auto& fill = instance.fillWeights();
    const auto& floor = instance.blockFillFloor();
    const auto& floorFrom = instance.fillFloorFrom();
    const auto n = static_cast<std::uint32_t>(fill.size());
    std::int64_t room = instance.capacity() - totals.weight;
    bool changed = false;
    // Both block tests use the room left by the items packed so far. A floor above it skips one
    // block; floorFrom above it ends the walk.
    for (std::uint32_t b = 0; b < floor.size() && floorFrom[b] <= room; ++b) {
        if (floor[b] > room) continue;
        const std::uint32_t end = std::min(n, (b + 1) * LabInstance::blockLength);
        for (std::uint32_t r = b * LabInstance::blockLength; r < end; ++r)
            if (fill[r] <= room && !ranked.has(r)) {
                // packRank updates the totals, and the room is drawn from them again before the
                // next rank. With room 10 and unpacked fill weights 6, 5 and 4, the 6 leaves 4,
                // the 5 is passed over and the 4 is packed.
                packRank(instance, selection, ranked, totals, r, true);
                room = instance.capacity() - totals.weight;
                changed = true;
            }
    }
    return changed;
}

// Reads all ranked genes afresh and drops them afterwards; a caller that keeps its own in step
// saves that pass with the other overload.
bool fillGreedily(const LabInstance& instance, Selection& selection, KnapsackTotals& totals) {
    RankedGenes ranked;
    ranked.read(instance, selection);
    return fillGreedily(instance, selection, ranked, totals);
}
