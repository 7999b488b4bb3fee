#include "app/knapsackProblem.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "app/packedKnapsackItems.h"
#include "core/bitWords.h"
#include "core/vectorLanes.h"

// KNAPSACK_PACKED_ONLY keeps the packed path on every processor, and KNAPSACK_DENSE_UP_TO_256 the
// 256-bit one wherever it runs, for their tests.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(KNAPSACK_PACKED_ONLY)
#include <immintrin.h>
#define KNAPSACK_DENSE_AVX2 1
#if !defined(KNAPSACK_DENSE_UP_TO_256)
#define KNAPSACK_DENSE_AVX512 1
#endif
#endif

std::vector<KnapsackItem> itemTable(100);
std::uint32_t itemCount = 0;
std::int32_t capacity = 0;

namespace {

using bitWords::Word;
using bitWords::wordBits;

using Totals = KnapsackTotals;

#if defined(KNAPSACK_DENSE_AVX2)
// For each 4-bit pattern of genes, the masks that keep or clear the four items it selects, one
// 64-bit lane per value and per weight.
alignas(32) constexpr auto laneMasks = [] {
    std::array<std::array<Word, 8>, 16> table{};
    for (std::size_t nibble = 0; nibble < table.size(); ++nibble)
        for (std::size_t lane = 0; lane < 8; ++lane)
            table[nibble][lane] = ((nibble >> (lane / 2)) & 1) != 0 ? ~Word(0) : 0;
    return table;
}();

// Where the processor has them, 256-bit lanes widen every value and weight to 64 bits as they are
// read from the item table itself: exact for any items, with no copy to check against the table.
__attribute__((target("avx2"))) Totals denseTotals(const KnapsackItem* items,
                                                   const std::vector<bool>& genes,
                                                   std::size_t count) {
    __m256i sums = _mm256_setzero_si256();  // value, weight, value, weight
    Totals rest;
    for (std::size_t base = 0; base < count; base += wordBits) {
        const std::size_t end = std::min(count, base + wordBits);
        const Word word =
            bitWords::loadWord(genes, base / wordBits) & bitWords::rangeMask(base, 0, end);
        const std::size_t nibbles = (end - base) / 4;
        const auto* pairs = reinterpret_cast<const __m128i*>(items + base);
        for (std::size_t nibble = 0; nibble < nibbles; ++nibble) {
            const auto* masks =
                reinterpret_cast<const __m256i*>(laneMasks[(word >> (4 * nibble)) & 0xF].data());
            for (int half = 0; half < 2; ++half) {
                const __m256i wide =
                    _mm256_cvtepi32_epi64(_mm_loadu_si128(pairs + 2 * nibble + half));
                sums =
                    _mm256_add_epi64(sums, _mm256_and_si256(_mm256_load_si256(masks + half), wide));
            }
        }
        // The last one to three items one by one, so that no read passes the table's end.
        for (std::size_t i = base + 4 * nibbles; i < end; ++i) {
            if (((word >> (i - base)) & 1) == 0) continue;
            rest.value += items[i].value;
            rest.weight += items[i].weight;
        }
    }
    const __m128i both =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return {
        rest.value + static_cast<std::int64_t>(_mm_cvtsi128_si64(both)),
        rest.weight + static_cast<std::int64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(both, both)))};
}

#if defined(KNAPSACK_DENSE_AVX512)
// Steps of eight items between two widenings of the 32-bit sums: a lane takes one half-word per
// step, below 2^16 unsigned or 2^15 signed, so 2^15 steps (and the few of a word's end) stay
// inside 32 bits.
constexpr std::size_t stepsPerBlock = std::size_t(1) << 15;

// The 32-bit sums of the upper half-words of each value and weight, and of the whole words modulo
// 2^32: value and weight of an item lie in the even and odd 32-bit lanes, and each is (upper half *
// 2^16 + lower half), upper signed, lower unsigned. The sum of the lower halves is the whole sum
// less 2^16 times the upper one, modulo 2^32, which is exact while it stays below 2^32.
struct HalfSums {
    __m512i upper;
    __m512i whole;
};

__attribute__((target("avx512f"))) void addWidened(const HalfSums& sums, __m512i& values,
                                                   __m512i& weights) {
    const __m512i lowLanes = _mm512_set1_epi64(0xFFFFFFFF);
    // Zero-masking shifts: the plain ones trip GCC 12's uninitialised-value warning.
    constexpr __mmask8 all = 0xFF;
    const HalfSums halves{
        sums.upper, _mm512_sub_epi32(sums.whole, _mm512_maskz_slli_epi32(0xFFFF, sums.upper, 16))};
    const __m512i upperValues =
        _mm512_maskz_srai_epi64(all, _mm512_maskz_slli_epi64(all, halves.upper, 32), 32);
    const __m512i upperWeights = _mm512_maskz_srai_epi64(all, halves.upper, 32);
    const __m512i lowerValues = _mm512_and_si512(halves.whole, lowLanes);
    const __m512i lowerWeights = _mm512_maskz_srli_epi64(all, halves.whole, 32);
    values = _mm512_add_epi64(
        values, _mm512_add_epi64(_mm512_maskz_slli_epi64(all, upperValues, 16), lowerValues));
    weights = _mm512_add_epi64(
        weights, _mm512_add_epi64(_mm512_maskz_slli_epi64(all, upperWeights, 16), lowerWeights));
}

// Eight items whose genes are the low byte of `genes`.
__attribute__((target("avx512f"), always_inline)) inline void addEight(HalfSums& halves, Word genes,
                                                                       const long long* at) {
    const __m512i both = _mm512_maskz_loadu_epi64(static_cast<__mmask8>(genes), at);
    halves.upper = _mm512_add_epi32(halves.upper, _mm512_maskz_srai_epi32(0xFFFF, both, 16));
    halves.whole = _mm512_add_epi32(halves.whole, both);
}

// With 512-bit lanes, eight items a step are loaded under a mask that is a byte of their genes
// (the masked-off ones are never read, so nothing past the table's end is), split into half-words
// and summed in 32-bit lanes: exact for any items, as the widening comes before a lane can fill.
__attribute__((target("avx512f"))) Totals wideTotals(const KnapsackItem* items,
                                                     const std::vector<bool>& genes,
                                                     std::size_t count) {
    static_assert(sizeof(KnapsackItem) == sizeof(long long));
    const auto* pairs = reinterpret_cast<const long long*>(items);
    __m512i values = _mm512_setzero_si512();
    __m512i weights = _mm512_setzero_si512();
    HalfSums halves{_mm512_setzero_si512(), _mm512_setzero_si512()};
    // Whole gene words in eight fixed steps each, then the last one as far as its genes reach.
    std::size_t steps = 0;
    std::size_t base = 0;
    for (; base + wordBits <= count; base += wordBits) {
        const Word word = bitWords::loadWord(genes, base / wordBits);
        for (std::size_t k = 0; k < wordBits / 8; ++k)
            addEight(halves, word >> (8 * k), pairs + base + 8 * k);
        steps += wordBits / 8;
        if (steps < stepsPerBlock) continue;
        addWidened(halves, values, weights);
        halves = {_mm512_setzero_si512(), _mm512_setzero_si512()};
        steps = 0;
    }
    if (base < count) {
        const Word word =
            bitWords::loadWord(genes, base / wordBits) & bitWords::rangeMask(base, 0, count);
        for (std::size_t at = base; at < count; at += 8)
            addEight(halves, word >> (at - base), pairs + at);
    }
    addWidened(halves, values, weights);
    alignas(64) std::array<std::int64_t, 8> lanes[2];
    _mm512_store_si512(lanes[0].data(), values);
    _mm512_store_si512(lanes[1].data(), weights);
    Totals totals;
    for (std::size_t lane = 0; lane < 8; ++lane) {
        totals.value += lanes[0][lane];
        totals.weight += lanes[1][lane];
    }
    return totals;
}
#endif

// The widest lanes the processor has, found once at load time.
enum class Lanes { packed, dense256, dense512 };
const Lanes denseLanes = [] {
#if defined(KNAPSACK_DENSE_AVX512)
    if (vectorLanes::has512()) return Lanes::dense512;
#endif
    return vectorLanes::has256() ? Lanes::dense256 : Lanes::packed;
}();
#endif

Totals selectedTotals(const eoBit<double>& individual) {
    const std::size_t items = std::min<std::size_t>(itemCount, itemTable.size());
    const std::size_t count = std::min(items, individual.size());
#if defined(KNAPSACK_DENSE_AVX512)
    if (denseLanes == Lanes::dense512) return wideTotals(itemTable.data(), individual, count);
#endif
#if defined(KNAPSACK_DENSE_AVX2)
    if (denseLanes == Lanes::dense256) return denseTotals(itemTable.data(), individual, count);
#endif
    // The globals may change between any two calls, so the words are checked against the items
    // they were made from; one copy per thread, so that members can be evaluated in parallel.
    thread_local PackedKnapsackItems packed;
    if (!packed.matches(itemTable.data(), items)) packed.pack(itemTable.data(), items);
    return packed.totals(individual, count);
}

}  // namespace

bool knapsackTotalsPacked() {
#if defined(KNAPSACK_DENSE_AVX2)
    return denseLanes == Lanes::packed;
#else
    return true;
#endif
}

KnapsackTotals knapsackTotals(const eoBit<double>& individual) {
    return selectedTotals(individual);
}

double knapsackFitness(const eoBit<double>& individual) {
    return fitnessOf(selectedTotals(individual), capacity);
}
