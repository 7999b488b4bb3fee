#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Which vector instructions the library's dispatched loops use: the widest the processor offers,
// or a narrower path named by the environment variable EO_VECTOR_PATH (512, 256 or portable), so
// that one machine can time every path. Every path gives the same results bit for bit; the variable
// only chooses how fast. A path the processor lacks is not refused: the widest it has below it runs
// instead, with one line on the standard error stream saying so, so that a measurement never
// mistakes one path for another and a run never fails for the variable alone.
namespace vectorLanes {

enum class Path { portable, lanes256, lanes512 };

inline constexpr const char* pathVariable = "EO_VECTOR_PATH";

inline std::string_view pathName(Path path) {
    switch (path) {
        case Path::lanes512:
            return "512";
        case Path::lanes256:
            return "256";
        case Path::portable:
            break;
    }
    return "portable";
}

// How a notice names a path.
inline std::string pathTitle(Path path) {
    return path == Path::portable ? "portable" : std::string(pathName(path)) + "-bit";
}

struct PathChoice {
    Path path;
    std::string notice;  // empty unless the request could not be followed
};

// The path to run for the variable's value `requested` (null or empty: none asked for) on a
// processor whose widest is `widest`.
inline PathChoice choosePath(const char* requested, Path widest) {
    if (requested == nullptr || *requested == '\0') return {widest, ""};
    const std::string_view name(requested);
    for (const Path path : {Path::lanes512, Path::lanes256, Path::portable}) {
        if (name != pathName(path)) continue;
        if (path <= widest) return {path, ""};
        return {widest, std::string(pathVariable) + "=" + requested +
                            ": this processor lacks that path; the " + pathTitle(widest) +
                            " path runs instead"};
    }
    return {widest, std::string(pathVariable) + "=" + requested +
                        ": not a path (512, 256 or portable); the " + pathTitle(widest) +
                        " path runs"};
}

}  // namespace vectorLanes

// What the processor offers, as the C library recorded it when the process started. Asking the
// processor itself takes a dozen cpuid instructions, each of which costs microseconds in a virtual
// machine, at every start of the program.
#if defined(__x86_64__) && defined(__GNUC__)
// The C library's header is C with _Bool, which Clang refuses in C++: Clang asks the processor.
#if defined(__GLIBC__) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define VECTOR_LANES_FROM_C_LIBRARY 1
#endif
#endif
#if defined(VECTOR_LANES_FROM_C_LIBRARY)
#define VECTOR_LANES_OFFERS(feature, name) CPU_FEATURE_ACTIVE(feature)
#else
#define VECTOR_LANES_OFFERS(feature, name) (__builtin_cpu_init(), __builtin_cpu_supports(name) != 0)
#endif
#else
// Elsewhere every loop takes its portable form.
#define VECTOR_LANES_OFFERS(feature, name) false
#endif

namespace vectorLanes {

inline Path processorWidest() {
    if (VECTOR_LANES_OFFERS(AVX512F, "avx512f")) return Path::lanes512;
    if (VECTOR_LANES_OFFERS(AVX2, "avx2")) return Path::lanes256;
    return Path::portable;
}

// Chosen once, at the first question; the notice, if any, is written then.
inline Path chosenPath() {
    static const Path path = [] {
        const PathChoice choice = choosePath(std::getenv(pathVariable), processorWidest());
        if (!choice.notice.empty()) std::fprintf(stderr, "%s\n", choice.notice.c_str());
        return choice.path;
    }();
    return path;
}

inline bool has256() { return chosenPath() >= Path::lanes256; }

inline bool has512() { return chosenPath() == Path::lanes512; }

// 512-bit lanes of 16-bit numbers: masked loads of 32 of them, pairwise multiply-adds.
inline bool has512HalfWords() { return has512() && VECTOR_LANES_OFFERS(AVX512BW, "avx512bw"); }

// Whether a processor of this family (cpuid's leaf 1, base plus extended) takes a microcoded step
// per deposited bit (BMI2's pdep), which is no faster than a loop: the families 15h to 18h, the
// only ones with BMI2 and a slow deposit. Every other with BMI2 deposits in one step of a few
// cycles.
inline bool slowDepositFamily(unsigned family) { return family >= 0x15 && family <= 0x18; }

inline unsigned processorFamily() {
#if defined(VECTOR_LANES_FROM_C_LIBRARY)
    const unsigned signature = __x86_get_cpuid_feature_leaf(CPUID_INDEX_1)->cpuid_array[0];
    const unsigned base = (signature >> 8) & 0xF;
    return base == 0xF ? base + ((signature >> 20) & 0xFF) : base;
#elif defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_is("amdfam15h")) return 0x15;
    if (__builtin_cpu_is("amdfam17h")) return 0x17;
    return 0;
#else
    return 0;
#endif
}

// A bit deposit of one fast step, on the vector paths only: BMI2 came with AVX2, so the portable
// path stands for processors that have neither. Not tied to the 512-bit lanes any more: most
// processors with 256-bit lanes alone deposit fast too.
inline bool hasFastDeposit() {
    return has256() && VECTOR_LANES_OFFERS(BMI2, "bmi2") && !slowDepositFamily(processorFamily());
}

}  // namespace vectorLanes

#undef VECTOR_LANES_OFFERS
