#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep; libFuzzer and the replay both report the abort.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}
