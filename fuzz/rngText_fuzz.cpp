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
    generator.forEachNextWord(eoRng::N + 3, [](std::uint32_t) {});
    return 0;
}
