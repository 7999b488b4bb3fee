#include "random/eoRng.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <ctime>
#include <limits>

#include "core/vectorLanes.h"

// The wider forms where the processor has the lanes, chosen when the program starts:
// EO_RNG_UP_TO_256_LANES leaves out the widest and EO_RNG_PLAIN_LANES both, so that tests can run
// the narrower ones on any processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(EO_RNG_PLAIN_LANES)
#define EO_RNG_LANES_256 1
#if !defined(EO_RNG_UP_TO_256_LANES)
#define EO_RNG_LANES_512 1
#endif
#endif

#if defined(EO_RNG_LANES_256)
#include <immintrin.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

eoRng rng(static_cast<std::uint32_t>(std::time(nullptr)));

eoRng::eoRng(std::uint32_t seed) { fillStateFromSeed(seed << 1); }

void eoRng::setSeed(std::uint32_t seed) { fillStateFromSeed(seed << 1); }

void eoRng::fillStateFromSeed(std::uint32_t seed) {
    remaining = 0;
    cyclesStarted = 0;
    drawBase = 0;
    std::uint32_t x = seed | 1u;
    words[0] = x;
    for (int i = 1; i < N; ++i) {
        x *= 69069u;
        words[i] = x;
    }
}

namespace {
// Branch-free on the low bit: a data-dependent branch here mispredicts half the time.
inline std::uint32_t twist(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t mixed = (a & 0x80000000u) | (b & 0x7FFFFFFFu);
    return (mixed >> 1) ^ (-(b & 1u) & eoRng::K);
}

constexpr int N = eoRng::N;
constexpr int M = eoRng::M;

// Both loops vectorise; compiled again for wider lanes they take eight or sixteen words a step
// instead of four, with the same words.
[[gnu::always_inline]] inline void twistLoops(std::uint32_t* w) {
    for (int i = 0; i < N - M; ++i) w[i] = w[i + M] ^ twist(w[i], w[i + 1]);
    for (int i = N - M; i < N - 1; ++i) w[i] = w[i + M - N] ^ twist(w[i], w[i + 1]);
    w[N - 1] = w[M - 1] ^ twist(w[N - 1], w[0]);
}

[[gnu::always_inline]] inline void temperLoop(const std::uint32_t* words, std::uint32_t* output) {
    for (int i = 0; i < N; ++i) output[i] = eoRng::temper(words[i]);
}

// The portable path's kernels start a line of code each: where their loops fell within the 64-byte
// lines moved the portable path's whole run by 13% between builds whose only change lay elsewhere.
[[gnu::aligned(64)]] void twistWords(std::uint32_t* w) { twistLoops(w); }
[[gnu::aligned(64)]] void temperWords(const std::uint32_t* words, std::uint32_t* output) {
    temperLoop(words, output);
}

#if defined(EO_RNG_LANES_256)
__attribute__((target("avx2"))) void twistWords256(std::uint32_t* w) { twistLoops(w); }
__attribute__((target("avx2"))) void temperWords256(const std::uint32_t* words,
                                                    std::uint32_t* output) {
    temperLoop(words, output);
}
#endif
#if defined(EO_RNG_LANES_512)
__attribute__((target("avx512f"))) void twistWords512(std::uint32_t* w) { twistLoops(w); }
__attribute__((target("avx512f"))) void temperWords512(const std::uint32_t* words,
                                                       std::uint32_t* output) {
    temperLoop(words, output);
}
#endif

// Bit k tells whether words[k] < bound, for k below 16.
std::uint64_t sixteenBelow(const std::uint32_t* words, std::uint32_t bound) {
#if defined(__SSE2__)
    // Unsigned order through signed compares: both sides with the top bit flipped.
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(bound)), flip);
    const auto below = [&](int k) {
        const auto* at = reinterpret_cast<const __m128i*>(words + 4 * k);
        return _mm_cmplt_epi32(_mm_xor_si128(_mm_loadu_si128(at), flip), limit);
    };
    const __m128i bytes =
        _mm_packs_epi16(_mm_packs_epi32(below(0), below(1)), _mm_packs_epi32(below(2), below(3)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
#else
    std::uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= std::uint64_t(words[k] < bound) << k;
    return bits;
#endif
}

#if defined(EO_RNG_LANES_512)
// eoRng::temper and the coin marks in one pass where the processor has 512-bit lanes: sixteen words
// a step, each compared with the threshold while still in its register, the comparison a mask
// already. The spare mark word past the cycle is never written, so it stays 0.
__attribute__((target("avx512f"))) void temperAndMark512(const std::uint32_t* words,
                                                         std::uint32_t* output,
                                                         std::uint64_t threshold,
                                                         std::uint64_t* marks) {
    const bool every = threshold > eoRng::maxWord();
    const __m512i bound =
        _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(threshold)));
    const __m512i b = _mm512_set1_epi32(static_cast<int>(eoRng::temperMaskB));
    const __m512i c = _mm512_set1_epi32(static_cast<int>(eoRng::temperMaskC));
    // Shifts in their zero-masking form: the plain ones trip GCC 12's uninitialised-value warning.
    constexpr __mmask16 all = 0xFFFF;
    for (int k = 0; k < N; k += 16) {
        __m512i y = _mm512_loadu_si512(words + k);
        y = _mm512_xor_si512(y, _mm512_maskz_srli_epi32(all, y, 11));
        y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_maskz_slli_epi32(all, y, 7), b));
        y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_maskz_slli_epi32(all, y, 15), c));
        y = _mm512_xor_si512(y, _mm512_maskz_srli_epi32(all, y, 18));
        _mm512_storeu_si512(output + k, y);
        const std::uint64_t below = every ? 0xFFFF : _mm512_cmplt_epu32_mask(y, bound);
        if (k % 64 == 0) marks[k / 64] = 0;
        marks[k / 64] |= below << (k % 64);
    }
}
#endif

#if defined(EO_RNG_LANES_256)
// eoRng::temper in 256-bit lanes, eight words a step.
__attribute__((target("avx2"), always_inline)) inline __m256i tempered256(__m256i y) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(eoRng::temperMaskB));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(eoRng::temperMaskC));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));
    return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

// temperAndMark512 in 256-bit lanes: a mark word of 64 from eight steps of eight words, each
// step's marks the comparison's sign bits. Unsigned order through signed compares: both sides with
// the top bit flipped.
__attribute__((target("avx2"))) void temperAndMark256(const std::uint32_t* words,
                                                      std::uint32_t* output,
                                                      std::uint64_t threshold,
                                                      std::uint64_t* marks) {
    const bool every = threshold > eoRng::maxWord();
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    const __m256i bound = _mm256_xor_si256(
        _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(threshold))), flip);
    for (int first = 0; first < N; first += 64) {
        const int steps = std::min(64, N - first) / 8;
        std::uint64_t bits = 0;
        for (int step = 0; step < steps; ++step) {
            const int k = first + 8 * step;
            const __m256i y =
                tempered256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + k), y);
            const __m256i below = _mm256_cmpgt_epi32(bound, _mm256_xor_si256(y, flip));
            bits |= std::uint64_t(
                        static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(below))))
                    << (8 * step);
        }
        const std::uint64_t all =
            steps == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << 8 * steps) - 1;
        marks[first / 64] = every ? all : bits;
    }
}
#endif

// The kernels of the widest lanes there are. Until this file's initialisers run the plain ones
// stand here, so a draw made earlier, from another file's initialiser, gets the same words.
// Where there is one, temperAndMark tempers and marks in one pass.
struct Kernels {
    void (*twist)(std::uint32_t*) = twistWords;
    void (*temper)(const std::uint32_t*, std::uint32_t*) = temperWords;
    void (*temperAndMark)(const std::uint32_t*, std::uint32_t*, std::uint64_t,
                          std::uint64_t*) = nullptr;
};
Kernels kernels;

[[maybe_unused]] const bool kernelsChosen = [] {
#if defined(EO_RNG_LANES_256)
    if (vectorLanes::has256()) kernels = {twistWords256, temperWords256, temperAndMark256};
#endif
#if defined(EO_RNG_LANES_512)
    if (vectorLanes::has512()) kernels = {twistWords512, temperWords512, temperAndMark512};
#endif
    return true;
}();

// marks[k / 64] bit k % 64 = (output[k] < threshold) for every word of a cycle; N is a multiple of
// 16, and the marks past the last word stay 0.
template <std::size_t Marks>
void markBelow(const std::uint32_t* output, std::uint64_t threshold,
               std::array<std::uint64_t, Marks>& marks) {
    marks.fill(0);
    if (threshold == 0) return;
    const bool every = threshold > eoRng::maxWord();
    const auto bound = static_cast<std::uint32_t>(threshold);
    for (int k = 0; k < N; k += 16) {
        const std::uint64_t bits = every ? 0xFFFF : sixteenBelow(output + k, bound);
        marks[static_cast<std::size_t>(k) / 64] |= bits << (k % 64);
    }
}
}  // namespace

std::uint32_t eoRng::refillState() {
    remaining = N - 1;
    cursor = 1;
    ++cyclesStarted;
    kernels.twist(words.data());
    temperState();
    return output[0];
}

void eoRng::temperState() {
    // A threshold of 0 marks nothing, as the plain loop does.
    if (kernels.temperAndMark != nullptr && coinThreshold != noThreshold) {
        kernels.temperAndMark(words.data(), output.data(), coinThreshold, coinMarks.data());
        return;
    }
    kernels.temper(words.data(), output.data());
    if (coinThreshold != noThreshold) markBelow(output.data(), coinThreshold, coinMarks);
}

// The usual first run, a coin among the next sixteen words of this cycle, before any loop: the
// loops over members ask once per member, and mostly a coin comes up in it.
std::size_t eoRng::failedCoinsBefore(std::size_t limit, std::uint64_t threshold) {
    if (remaining >= 16) {
        const std::size_t run = std::min<std::size_t>(limit, 16);
        const std::uint64_t every = 1;
        const std::uint64_t below =
            (threshold > maxWord()
                 ? every
                 : sixteenBelow(output.data() + cursor, static_cast<std::uint32_t>(threshold))) &
            ((std::uint64_t(1) << run) - 1);
        if (below != 0) {
            const int drawn = std::countr_zero(below) + 1;
            cursor += drawn;
            remaining -= drawn;
            return static_cast<std::size_t>(drawn - 1);
        }
    }
    return failedCoinsInRuns(limit, threshold);
}

std::size_t eoRng::failedCoinsInRuns(std::size_t limit, std::uint64_t threshold) {
    std::size_t failed = 0;
    while (failed < limit) {
        if (remaining <= 0) startCycleUndrawn();
        const auto at = static_cast<std::size_t>(cursor);
        const std::size_t run = std::min<std::size_t>(
            {limit - failed, static_cast<std::size_t>(remaining), std::size_t(16)});
        // A whole sixteen only where they lie inside the buffer; the last few one by one.
        std::uint64_t below = 0;
        if (threshold > maxWord()) {
            below = 1;
        } else if (at + 16 <= static_cast<std::size_t>(N)) {
            below = sixteenBelow(output.data() + at, static_cast<std::uint32_t>(threshold));
        } else {
            for (std::size_t k = 0; k < run; ++k)
                below |= std::uint64_t(output[at + k] < threshold) << k;
        }
        below &= (std::uint64_t(1) << run) - 1;
        // The failures of this run, and the coin that came up, if one did, are drawn.
        const std::size_t misses =
            below == 0 ? run : static_cast<std::size_t>(std::countr_zero(below));
        const std::size_t drawn = below == 0 ? run : misses + 1;
        cursor += static_cast<int>(drawn);
        remaining -= static_cast<int>(drawn);
        failed += misses;
        if (below != 0) return failed;
    }
    return failed;
}

void eoRng::markCoins(std::uint64_t threshold) {
    coinThreshold = threshold;
    markBelow(output.data(), coinThreshold, coinMarks);
}

void eoRng::writeText(std::ostream& os) const {
    for (int i = 0; i < N; ++i) os << words[i] << ' ';
    os << cursor << ' ' << remaining << ' ' << reservedFlag << ' ' << reservedValue;
}

void eoRng::readText(std::istream& is) {
    std::array<std::uint32_t, N + 1> readWords{};
    for (int i = 0; i < N; ++i)
        if (!(is >> readWords[i])) return;
    int readCursor = 0;
    int readRemaining = 0;
    bool readFlag = false;
    double readValue = 0.0;
    if (!(is >> readCursor >> readRemaining >> readFlag >> readValue)) return;
    if (readCursor < 0 || readCursor > N || readRemaining < 0 || readCursor + readRemaining > N) {
        is.setstate(std::ios::failbit);
        return;
    }
    words = readWords;
    cursor = readCursor;
    remaining = readRemaining;
    reservedFlag = readFlag;
    reservedValue = readValue;
    cyclesStarted = 0;
    drawBase = -readRemaining;
    temperState();
}
