#include "app/packedKnapsackItems.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include <array>
#endif

namespace {

using bitWords::Word;
using bitWords::wordBits;

constexpr std::int64_t packedRange = std::int64_t(1) << 31;

Word packedWord(const KnapsackItem& item) {
    return (Word(std::int64_t(item.value)) << 32) + Word(std::int64_t(item.weight));
}

#if defined(__SSE2__)
// For each 4-bit pattern of genes, the masks that keep or clear the packed words of its four items.
alignas(16) constexpr auto nibbleMasks = [] {
    std::array<std::array<Word, 4>, 16> table{};
    for (std::size_t nibble = 0; nibble < table.size(); ++nibble)
        for (std::size_t k = 0; k < 4; ++k)
            table[nibble][k] = ((nibble >> k) & 1) != 0 ? ~Word(0) : 0;
    return table;
}();

// Adds the packed words of the set bits among the first 4 * nibbles genes of a gene word;
// branch-free, two items per register, the masks looked up four genes at a time.
Word packedWordSum(const Word* packed, Word genes, std::size_t nibbles) {
    __m128i sums[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    const auto* items = reinterpret_cast<const __m128i*>(packed);
    for (std::size_t nibble = 0; nibble < nibbles; ++nibble) {
        const auto* masks =
            reinterpret_cast<const __m128i*>(nibbleMasks[(genes >> (4 * nibble)) & 0xF].data());
        for (int half = 0; half < 2; ++half)
            sums[half] = _mm_add_epi64(sums[half],
                                       _mm_and_si128(_mm_load_si128(masks + half),
                                                     _mm_loadu_si128(items + 2 * nibble + half)));
    }
    const __m128i total = _mm_add_epi64(sums[0], sums[1]);
    return Word(_mm_cvtsi128_si64(total)) +
           Word(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
}
#else
Word packedWordSum(const Word* packed, Word genes, std::size_t nibbles) {
    Word sum = 0;
    for (std::size_t j = 0; j < 4 * nibbles; ++j) sum += packed[j] & -((genes >> j) & 1);
    return sum;
}
#endif

// 64-bit sums: no instance the reader accepts can overflow them.
KnapsackTotals plainTotals(const KnapsackItem* items, const std::vector<bool>& genes,
                           std::size_t count) {
    KnapsackTotals totals;
    bitWords::forEachSetBit(genes, count, [&](std::size_t i) {
        totals.value += items[i].value;
        totals.weight += items[i].weight;
    });
    return totals;
}

}  // namespace

void PackedKnapsackItems::pack(const KnapsackItem* items, std::size_t count) {
    source.assign(items, items + count);
    // Whole words of items, so that the last gene word needs no shorter loop.
    words.assign((count + wordBits - 1) / wordBits * wordBits, 0);
    std::int64_t valueMagnitudes = 0;
    std::int64_t weightMagnitudes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = packedWord(items[i]);
        valueMagnitudes += std::llabs(items[i].value);
        weightMagnitudes += std::llabs(items[i].weight);
    }
    exact = valueMagnitudes < packedRange && weightMagnitudes < packedRange;
}

bool PackedKnapsackItems::matches(const KnapsackItem* items, std::size_t count) const {
    static_assert(sizeof(KnapsackItem) == 2 * sizeof(std::int32_t));
    return count == source.size() &&
           (count == 0 || std::memcmp(items, source.data(), count * sizeof(KnapsackItem)) == 0);
}

KnapsackTotals PackedKnapsackItems::totals(const std::vector<bool>& genes,
                                           std::size_t count) const {
    if (!exact) return plainTotals(source.data(), genes, count);
    const Word* packed = words.data();
    Word sum = 0;
    std::size_t base = 0;
    for (; base + wordBits <= count; base += wordBits)
        sum +=
            packedWordSum(packed + base, bitWords::loadWord(genes, base / wordBits), wordBits / 4);
    // The last, partial word only as far as its genes reach.
    if (base < count)
        sum += packedWordSum(
            packed + base,
            bitWords::loadWord(genes, base / wordBits) & bitWords::rangeMask(base, 0, count),
            (count - base + 3) / 4);
    // The weight total is the low half read as signed; what remains is the value total above it.
    const auto weight = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
    const auto value = static_cast<std::int64_t>(sum - Word(std::int64_t(weight))) >> 32;
    return {value, weight};
}
