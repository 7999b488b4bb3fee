#pragma once

// Which vector instructions the processor offers, as the C library recorded them when the process
// started. Asking the processor itself takes a dozen cpuid instructions, each of which costs
// microseconds in a virtual machine, at every start of the program.
#if defined(__x86_64__) && defined(__GNUC__)
// The C library's header is C with _Bool, which Clang refuses in C++: Clang asks the processor.
#if defined(__GLIBC__) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define VECTOR_LANES_FROM_C_LIBRARY 1
#endif
#endif

namespace vectorLanes {

inline bool has256() {
#if defined(VECTOR_LANES_FROM_C_LIBRARY)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#endif
}

inline bool has512() {
#if defined(VECTOR_LANES_FROM_C_LIBRARY)
    return CPU_FEATURE_ACTIVE(AVX512F);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
#endif
}

// 512-bit lanes of 16-bit numbers: masked loads of 32 of them, pairwise multiply-adds.
inline bool has512HalfWords() {
#if defined(VECTOR_LANES_FROM_C_LIBRARY)
    return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
#endif
}

// A bit deposit (BMI2's pdep) of one fast step. Processors with 512-bit lanes all have one; earlier
// ones may take a microcoded step per deposited bit, which is no faster than a loop.
inline bool hasFastDeposit() {
#if defined(VECTOR_LANES_FROM_C_LIBRARY)
    return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(BMI2);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("bmi2") != 0;
#endif
}

}  // namespace vectorLanes
#endif
