// Any bytes as the text of a bit string, a generic vector individual and a population.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "core/eoVector.h"

namespace {

template <class Object>
void readAndWrite(const std::string& text) {
    Object object;
    std::istringstream in(text);
    object.readText(in);
    std::ostringstream out;
    object.writeText(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAndWrite<eoBit<double>>(text);
    readAndWrite<eoVector<double, bool>>(text);
    readAndWrite<eoPop<eoBit<double>>>(text);
    return 0;
}
