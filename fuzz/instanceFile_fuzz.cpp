// Any bytes as an instance file: blocks are read until the end, a 0 block or a malformed record,
// by the program's 32-bit reader and by the exact solver's wide one, which must agree wherever
// every number lies in 32 bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/instanceFile.h"
#include "app/knapsackProblem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream input(text);
    std::istringstream wideInput(text);
    InstanceFile file(input);
    InstanceFile wideFile(wideInput, InstanceFile::fileName, InstanceFile::wideRange);
    std::vector<WideItem> items;
    std::int64_t wideCapacity = 0;
    for (;;) {
        const InstanceFile::Status status = file.readNext();
        const InstanceFile::Status wide = wideFile.readNext(items, wideCapacity);
        if (status != InstanceFile::Status::instance) {
            // The wide reader takes more numbers, never fewer.
            if (wide == InstanceFile::Status::malformed && status != wide) std::abort();
            break;
        }
        if (itemCount == 0 || itemCount > itemTable.size()) std::abort();
        if (itemCount > size) std::abort();  // every item was read from the input
        if (wide != status || items.size() != itemCount || wideCapacity != capacity) std::abort();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].value != itemTable[i].value || items[i].weight != itemTable[i].weight)
                std::abort();
    }
    return 0;
}
