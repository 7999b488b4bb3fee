#include "app/knapsackEval.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "core/bitWords.h"
#include "core/vectorLanes.h"

// The packed-only build of the evaluation's tests leaves both lane widths out, the 256-bit one the
// widest.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(KNAPSACK_PACKED_ONLY)
#include <immintrin.h>
#define KNAPSACK_NARROW_SSE2 1
#define KNAPSACK_NARROW_AVX2 1
#if !defined(KNAPSACK_DENSE_UP_TO_256)
#define KNAPSACK_NARROW_AVX512 1
#endif
#endif

namespace {

using bitWords::Word;
using bitWords::wordBits;
using Block = KnapsackEval::ItemBlock;
constexpr std::size_t blockItems = std::size(Block{}.values);

bool fitsHalfWord(std::int32_t number) {
    return number >= std::numeric_limits<std::int16_t>::min() &&
           number <= std::numeric_limits<std::int16_t>::max();
}

#if defined(KNAPSACK_NARROW_AVX512)
// Steps of 32 items between two widenings of the 32-bit sums: a step adds two 16-bit numbers to a
// lane, at most 2^16 in magnitude together, so 2^14 steps stay within 2^30.
constexpr std::size_t stepsPerWidening = std::size_t(1) << 14;

struct LaneSums {
    __m512i values;
    __m512i weights;
};

// The 32 items of a block whose genes are the low 32 bits of `genes`, loaded under them as a mask
// (the masked-off ones are never read) and added in pairs into 32-bit lanes.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void addBlock(
    LaneSums& sums, Word genes, const Block& block) {
    const __m512i ones = _mm512_set1_epi16(1);
    const auto mask = static_cast<__mmask32>(genes);
    sums.values = _mm512_add_epi32(
        sums.values, _mm512_madd_epi16(_mm512_maskz_loadu_epi16(mask, block.values), ones));
    sums.weights = _mm512_add_epi32(
        sums.weights, _mm512_madd_epi16(_mm512_maskz_loadu_epi16(mask, block.weights), ones));
}

// The 64-bit sums with the 32-bit ones added. Zero-masking forms: the plain ones trip GCC 12's
// uninitialised-value warning.
__attribute__((target("avx512f"), always_inline)) inline __m512i widened(__m512i wide,
                                                                         __m512i lanes) {
    constexpr __mmask8 all = 0xFF;
    for (const __m256i half : {_mm512_maskz_extracti64x4_epi64(all, lanes, 0),
                               _mm512_maskz_extracti64x4_epi64(all, lanes, 1)})
        wide = _mm512_add_epi64(wide, _mm512_maskz_cvtepi32_epi64(all, half));
    return wide;
}

// Moves the 32-bit sums into the 64-bit ones.
__attribute__((target("avx512f"), always_inline)) inline void widen(LaneSums& wide,
                                                                    LaneSums& sums) {
    wide = {widened(wide.values, sums.values), widened(wide.weights, sums.weights)};
    sums = {_mm512_setzero_si512(), _mm512_setzero_si512()};
}

__attribute__((target("avx512f"))) std::int64_t laneTotal(__m512i lanes) {
    alignas(64) std::array<std::int64_t, 8> stored;
    _mm512_store_si512(stored.data(), lanes);
    return std::accumulate(stored.begin(), stored.end(), std::int64_t(0));
}

__attribute__((target("avx512f,avx512bw"))) KnapsackTotals narrowTotals(
    const Block* blocks, const std::vector<bool>& genes, std::size_t count) {
    static_assert(wordBits == 2 * blockItems);
    LaneSums sums{_mm512_setzero_si512(), _mm512_setzero_si512()};
    LaneSums wide = sums;
    // Whole gene words, two blocks each, then the last word as far as its genes reach.
    std::size_t steps = 0;
    std::size_t base = 0;
    for (; base + wordBits <= count; base += wordBits) {
        const Word word = bitWords::loadWord(genes, base / wordBits);
        const Block* pair = blocks + base / blockItems;
        addBlock(sums, word, pair[0]);
        addBlock(sums, word >> blockItems, pair[1]);
        steps += 2;
        if (steps < stepsPerWidening) continue;
        widen(wide, sums);
        steps = 0;
    }
    if (base < count) {
        const Word word =
            bitWords::loadWord(genes, base / wordBits) & bitWords::rangeMask(base, 0, count);
        const Block* pair = blocks + base / blockItems;
        addBlock(sums, word, pair[0]);
        if (count - base > blockItems) addBlock(sums, word >> blockItems, pair[1]);
    }
    widen(wide, sums);
    return {laneTotal(wide.values), laneTotal(wide.weights)};
}

#endif

#if defined(KNAPSACK_NARROW_AVX2)
// Steps of 16 items between two widenings, by the same rule as the 512-bit lanes'.
constexpr std::size_t steps256PerWidening = std::size_t(1) << 14;

struct LaneSums256 {
    __m256i values;
    __m256i weights;
};

// The items at `at` that `keep` keeps (lanes of all ones, the rest 0) added in pairs into 32-bit
// lanes, negated: a product with -1 keeps an item without a separate mask step.
__attribute__((target("avx2"), always_inline)) inline __m256i negatedPairs(__m256i keep,
                                                                           const std::int16_t* at) {
    return _mm256_madd_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(at)), keep);
}

// Gene byte 2q spread over the low 128 bits' eight lanes and byte 2q + 1 over the high ones' (the
// gene word is in both halves), then each lane's own bit of it tested in both bytes.
alignas(32) constexpr auto quarterBytes = [] {
    std::array<std::array<std::int8_t, 32>, 4> table{};
    for (std::size_t q = 0; q < table.size(); ++q)
        for (std::size_t byte = 0; byte < 32; ++byte)
            table[q][byte] = static_cast<std::int8_t>(2 * q + byte / 16);
    return table;
}();

// The 16 items at `values` and `weights` whose genes are quarter `q` of the gene word in `word`
// (broadcast to every 64 bits): their negated pairs subtracted.
__attribute__((target("avx2"), always_inline)) inline void addQuarter(LaneSums256& sums,
                                                                      __m256i word, std::size_t q,
                                                                      const std::int16_t* values,
                                                                      const std::int16_t* weights) {
    const __m256i laneBits = _mm256_setr_epi16(
        0x0101, 0x0202, 0x0404, 0x0808, 0x1010, 0x2020, 0x4040, static_cast<std::int16_t>(0x8080),
        0x0101, 0x0202, 0x0404, 0x0808, 0x1010, 0x2020, 0x4040, static_cast<std::int16_t>(0x8080));
    const __m256i spread = _mm256_shuffle_epi8(
        word, _mm256_load_si256(reinterpret_cast<const __m256i*>(quarterBytes[q].data())));
    const __m256i keep = _mm256_cmpeq_epi16(_mm256_and_si256(spread, laneBits), laneBits);
    sums.values = _mm256_sub_epi32(sums.values, negatedPairs(keep, values));
    sums.weights = _mm256_sub_epi32(sums.weights, negatedPairs(keep, weights));
}

// The 64 items of two blocks whose genes are the first `quarters` sixteens of `genes`.
__attribute__((target("avx2"), always_inline)) inline void addWord256(LaneSums256& sums, Word genes,
                                                                      const Block* pair,
                                                                      std::size_t quarters) {
    const __m256i word = _mm256_set1_epi64x(static_cast<long long>(genes));
    for (std::size_t q = 0; q < quarters; ++q) {
        const Block& block = pair[q / 2];
        addQuarter(sums, word, q, block.values + 16 * (q % 2), block.weights + 16 * (q % 2));
    }
}

__attribute__((target("avx2"), always_inline)) inline __m256i widened256(__m256i wide,
                                                                         __m256i lanes) {
    wide = _mm256_add_epi64(wide, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes)));
    return _mm256_add_epi64(wide, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1)));
}

__attribute__((target("avx2"), always_inline)) inline void widen256(LaneSums256& wide,
                                                                    LaneSums256& sums) {
    wide = {widened256(wide.values, sums.values), widened256(wide.weights, sums.weights)};
    sums = {_mm256_setzero_si256(), _mm256_setzero_si256()};
}

__attribute__((target("avx2"))) std::int64_t laneTotal256(__m256i lanes) {
    alignas(32) std::array<std::int64_t, 4> stored;
    _mm256_store_si256(reinterpret_cast<__m256i*>(stored.data()), lanes);
    return std::accumulate(stored.begin(), stored.end(), std::int64_t(0));
}

// The 16-bit copy summed 16 items a step in 256-bit lanes. The blocks hold whole blocks of items,
// the ones past the instance 0, so a step never reads past them.
__attribute__((target("avx2"))) KnapsackTotals narrowTotals256(const Block* blocks,
                                                               const std::vector<bool>& genes,
                                                               std::size_t count) {
    LaneSums256 sums{_mm256_setzero_si256(), _mm256_setzero_si256()};
    LaneSums256 wide = sums;
    std::size_t steps = 0;
    std::size_t base = 0;
    for (; base + wordBits <= count; base += wordBits) {
        const Word word = bitWords::loadWord(genes, base / wordBits);
        addWord256(sums, word, blocks + base / blockItems, 4);
        steps += 4;
        if (steps < steps256PerWidening) continue;
        widen256(wide, sums);
        steps = 0;
    }
    if (base < count) {
        const Word word =
            bitWords::loadWord(genes, base / wordBits) & bitWords::rangeMask(base, 0, count);
        addWord256(sums, word, blocks + base / blockItems, (count - base + 15) / 16);
    }
    widen256(wide, sums);
    return {laneTotal256(wide.values), laneTotal256(wide.weights)};
}
#endif

#if defined(KNAPSACK_NARROW_SSE2)
// The portable path's form, in the 128-bit lanes every x86-64 processor has: eight items a step,
// by the same widening rule.

// For each gene byte, the eight 16-bit lanes of its items: all ones where the gene is set, else 0.
// A load of the byte's row costs a third of the steps that spread the byte over the lanes and test
// each lane's bit (the evaluation at 1,000 items 86 ns against 54). Not on the 256-bit path: the
// shuffle spreads two bytes in one step there, and two loads a step were slower.
using ByteLanes = std::array<std::int16_t, 8>;
alignas(64) constexpr auto byteLanes = [] {
    std::array<ByteLanes, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        for (std::size_t j = 0; j < 8; ++j)
            table[byte][j] = static_cast<std::int16_t>(((byte >> j) & 1) != 0 ? -1 : 0);
    return table;
}();

struct LaneSums128 {
    __m128i values;
    __m128i weights;
};

inline void addEight(LaneSums128& sums, Word genes, const std::int16_t* values,
                     const std::int16_t* weights) {
    const __m128i keep =
        _mm_load_si128(reinterpret_cast<const __m128i*>(byteLanes[genes & 0xFF].data()));
    const auto negatedPairs = [keep](const std::int16_t* at) {
        return _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(at)), keep);
    };
    sums.values = _mm_sub_epi32(sums.values, negatedPairs(values));
    sums.weights = _mm_sub_epi32(sums.weights, negatedPairs(weights));
}

// The first `eighths` eights of the 64 items of two blocks.
inline void addWord128(LaneSums128& sums, Word genes, const Block* pair, std::size_t eighths) {
    for (std::size_t e = 0; e < eighths; ++e) {
        const Block& block = pair[e / 4];
        addEight(sums, genes >> (8 * e), block.values + 8 * (e % 4), block.weights + 8 * (e % 4));
    }
}

// The 64-bit sums of the four 32-bit lanes, each widened with its sign.
inline std::int64_t laneTotal128(__m128i lanes) {
    const __m128i signs = _mm_srai_epi32(lanes, 31);
    alignas(16) std::array<std::int64_t, 4> stored;
    _mm_store_si128(reinterpret_cast<__m128i*>(stored.data()), _mm_unpacklo_epi32(lanes, signs));
    _mm_store_si128(reinterpret_cast<__m128i*>(stored.data() + 2),
                    _mm_unpackhi_epi32(lanes, signs));
    return std::accumulate(stored.begin(), stored.end(), std::int64_t(0));
}

KnapsackTotals narrowTotals128(const Block* blocks, const std::vector<bool>& genes,
                               std::size_t count) {
    constexpr std::size_t stepsPerWidening = std::size_t(1) << 14;
    KnapsackTotals totals;
    const auto widen = [&totals](LaneSums128& sums) {
        totals.value += laneTotal128(sums.values);
        totals.weight += laneTotal128(sums.weights);
        sums = {_mm_setzero_si128(), _mm_setzero_si128()};
    };
    LaneSums128 sums{_mm_setzero_si128(), _mm_setzero_si128()};
    std::size_t steps = 0;
    std::size_t base = 0;
    for (; base + wordBits <= count; base += wordBits) {
        addWord128(sums, bitWords::loadWord(genes, base / wordBits), blocks + base / blockItems, 8);
        steps += 8;
        if (steps < stepsPerWidening) continue;
        widen(sums);
        steps = 0;
    }
    if (base < count)
        addWord128(sums,
                   bitWords::loadWord(genes, base / wordBits) & bitWords::rangeMask(base, 0, count),
                   blocks + base / blockItems, (count - base + 7) / 8);
    widen(sums);
    return totals;
}
#endif

// The lanes that sum the 16-bit copy, the widest first.
enum class NarrowLanes { none, lanes128, lanes256, lanes512 };
const NarrowLanes narrowLanesPresent = [] {
#if defined(KNAPSACK_NARROW_AVX512)
    if (vectorLanes::has512HalfWords()) return NarrowLanes::lanes512;
#endif
#if defined(KNAPSACK_NARROW_AVX2)
    if (vectorLanes::has256()) return NarrowLanes::lanes256;
#endif
#if defined(KNAPSACK_NARROW_SSE2)
    return NarrowLanes::lanes128;
#else
    return NarrowLanes::none;
#endif
}();

// How many items the evaluation reads: those of the instance that the table holds.
std::size_t loadedItems() { return std::min<std::size_t>(itemCount, itemTable.size()); }

bool allFitHalfWords(std::size_t items) {
    return std::all_of(itemTable.begin(), itemTable.begin() + std::ptrdiff_t(items),
                       [](const KnapsackItem& item) {
                           return fitsHalfWord(item.value) && fitsHalfWord(item.weight);
                       });
}

}  // namespace

bool KnapsackEval::narrowLanes() { return narrowLanesPresent != NarrowLanes::none; }

KnapsackEval::KnapsackEval() : items(loadedItems()), limit(capacity) {
    if (!narrowLanes() || !allFitHalfWords(items)) {
        packedCopy = knapsackTotalsPacked();
        if (packedCopy) packed.pack(itemTable.data(), items);
        return;
    }
    blocks.assign((items + blockItems - 1) / blockItems, Block{});
    for (std::size_t i = 0; i < items; ++i) {
        Block& block = blocks[i / blockItems];
        block.values[i % blockItems] = static_cast<std::int16_t>(itemTable[i].value);
        block.weights[i % blockItems] = static_cast<std::int16_t>(itemTable[i].weight);
    }
}

KnapsackTotals KnapsackEval::totals(const eoBit<double>& individual) const {
    const std::size_t count = std::min(items, individual.size());
    if (narrow()) {
        switch (narrowLanesPresent) {
#if defined(KNAPSACK_NARROW_AVX512)
            case NarrowLanes::lanes512:
                return narrowTotals(blocks.data(), individual, count);
#endif
#if defined(KNAPSACK_NARROW_AVX2)
            case NarrowLanes::lanes256:
                return narrowTotals256(blocks.data(), individual, count);
#endif
#if defined(KNAPSACK_NARROW_SSE2)
            case NarrowLanes::lanes128:
                return narrowTotals128(blocks.data(), individual, count);
#endif
            default:
                break;
        }
    }
    if (packedCopy) return packed.totals(individual, count);
    return knapsackTotals(individual);
}

double KnapsackEval::fitness(const eoBit<double>& individual) const {
    return fitnessOf(totals(individual), limit);
}
