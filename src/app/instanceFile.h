#pragma once

#include <istream>
#include <string>
#include <utility>

// Reads knapsack instances block by block into itemTable, itemCount and capacity.
class InstanceFile {
  public:
    static constexpr const char* fileName = "podaci.txt";

    enum class Status { instance, end, malformed };

    // `name` is the file's name in the problem reports.
    explicit InstanceFile(std::istream& input, std::string name = fileName)
        : input(input), name(std::move(name)) {}

    // After `malformed`, problem() says where and why; nothing more is read. A file that fails to
    // read, or items the memory cannot hold, end the reading the same way.
    Status readNext();
    const std::string& problem() const { return problem_; }

  private:
    enum class Token { number, none, notDecimal, outOfRange };

    Token readNumber(long long& value);
    // `item` counts from 1; 0 is the block header.
    bool readField(long long& value, long long item, bool endAllowed, bool& ended);
    Status readBlock();
    Status fail(long long item, const std::string& what);

    std::istream& input;
    std::string name;
    int instanceNumber = 0;
    long long itemBeingRead = 0;
    std::string problem_;
};
