// Any bytes as an instance file: blocks are read until the end, a 0 block or a malformed record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/instanceFile.h"
#include "app/knapsackProblem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    InstanceFile file(input);
    while (file.readNext() == InstanceFile::Status::instance) {
        if (itemCount == 0 || itemCount > itemTable.size()) std::abort();
        if (itemCount > size) std::abort();  // every item was read from the input
    }
    return 0;
}
