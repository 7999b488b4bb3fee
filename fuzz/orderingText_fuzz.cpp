// Any bytes as the text of an ordering and of a population of them: what is read is always an
// ordering, and its written text reads back to the same items.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/eoPerm.h"
#include "core/eoPop.h"
#include "fuzzCheck.h"

namespace {

using Ordering = eoPerm<double>;

void checkRoundTrip(const Ordering& read) {
    const std::vector<unsigned> items(read.begin(), read.end());
    require(Ordering::isOrdering(items), "what the reader keeps is an ordering");
    std::stringstream text;
    read.writeText(text);
    Ordering back;
    back.readText(text);
    require(std::vector<unsigned>(back.begin(), back.end()) == items,
            "an ordering's text reads back to the same items");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Ordering ordering(3);
    std::istringstream in(text);
    ordering.readText(in);
    checkRoundTrip(ordering);
    eoPop<Ordering> pop;
    std::istringstream popIn(text);
    pop.readText(popIn);
    for (const Ordering& member : pop) checkRoundTrip(member);
    return 0;
}
