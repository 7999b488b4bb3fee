// Any bytes as a generator's saved state; whatever is accepted must draw within its buffer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "random/eoRng.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eoRng generator(1);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    generator.readText(in);
    for (int i = 0; i < 2 * eoRng::N; ++i) generator.nextWord();
    // Every word of every run is read, so that a run reaching past the buffer is caught.
    std::uint32_t mixed = 0;
    generator.forEachNextRun(eoRng::N + 3, [&](const std::uint32_t* words, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) mixed ^= words[i];
    });
    volatile std::uint32_t kept = mixed;
    (void)kept;
    return 0;
}
