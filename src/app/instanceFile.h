#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "app/knapsackProblem.h"

// Reads knapsack instances block by block: the program's into itemTable, itemCount and capacity,
// in the signed 32-bit range; the exact solver's into items of its own, in the wide range.
class InstanceFile {
  public:
    static constexpr const char* fileName = "podaci.txt";

    enum class Status { instance, end, malformed };

    // Where the numbers of a file must lie, and how a problem report names that range.
    struct NumberRange {
        long long lowest;
        long long highest;
        const char* name;
    };
    static constexpr NumberRange int32Range{-(1LL << 31), (1LL << 31) - 1,
                                            "the signed 32-bit range"};
    static constexpr NumberRange wideRange{-wideMagnitude, wideMagnitude,
                                           "the range from -2^62 to 2^62"};

    // `name` is the file's name in the problem reports.
    explicit InstanceFile(std::istream& input, std::string name = fileName,
                          NumberRange range = int32Range)
        : input(input), name(std::move(name)), range(range) {}

    // After `malformed`, problem() says where and why; nothing more is read. A file that fails to
    // read, or items the memory cannot hold, end the reading the same way. The globals take only
    // the 32-bit range.
    Status readNext();
    Status readNext(std::vector<WideItem>& items, std::int64_t& capacity);
    const std::string& problem() const { return problem_; }

  private:
    enum class Token { number, none, notDecimal, outOfRange };

    Token readNumber(long long& value);
    // `item` counts from 1; 0 is the block header.
    bool readField(long long& value, long long item, bool endAllowed, bool& ended);
    Status fail(long long item, const std::string& what);
    // Reads one block, handing each item to `store` with its index; the count and capacity read
    // are returned through the last two.
    template <class Store>
    Status readBlock(const Store& store, long long& count, long long& capacityRead);

    std::istream& input;
    std::string name;
    NumberRange range;
    int instanceNumber = 0;
    long long itemBeingRead = 0;
    std::string problem_;
};
