// Any bytes as a population's text: whatever is read, written and read back writes the same text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "fuzzCheck.h"

namespace {

using Population = eoPop<eoBit<double>>;

std::string textOf(const Population& pop) {
    std::ostringstream out;
    pop.writeText(out);
    return out.str();
}

Population readFrom(const std::string& text) {
    Population pop;
    std::istringstream in(text);
    pop.readText(in);
    return pop;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string written =
        textOf(readFrom(std::string(reinterpret_cast<const char*>(data), size)));
    require(textOf(readFrom(written)) == written, "a written population reads back differently");
    return 0;
}
