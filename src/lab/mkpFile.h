#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// A 0/1 knapsack problem with m constraints: weights[i][j] is item j's weight in constraint i.
struct MkpProblem {
    std::vector<std::int64_t> values;
    std::vector<std::vector<std::int64_t>> weights;
    std::vector<std::int64_t> capacities;
    // The optimum the file states, 0 when it is not known.
    std::int64_t statedOptimum = 0;

    std::size_t itemCount() const { return values.size(); }
    std::size_t constraintCount() const { return capacities.size(); }
};

// Reads OR-Library's multidimensional knapsack layout problem by problem: the number of problems,
// then per problem `n m opt`, the n values, m rows of n weights and the m capacities. Every number
// is a non-negative decimal integer below 2^31; the sizes are bounded, so a hostile header cannot
// make the reader allocate without end, and nothing but blanks may follow the last problem.
class MkpFile {
  public:
    static constexpr std::int64_t mostItems = 100000;
    static constexpr std::int64_t mostConstraints = 1000;
    // Weights held at once: 8 bytes each, 80 MB at most.
    static constexpr std::int64_t mostWeights = 10000000;
    static constexpr std::int64_t mostProblems = 100000;

    enum class Status { problem, end, malformed };

    MkpFile(std::istream& input, std::string name) : input(input), name(std::move(name)) {}

    // After `problem`, current() holds it; after `malformed`, problemText() says where and why.
    Status readNext();
    const MkpProblem& current() const { return read; }
    const std::string& problemText() const { return why; }
    // 1-based index of the problem last read.
    int index() const { return problemIndex; }

  private:
    bool number(std::int64_t& value, const char* what);
    bool readHeader();
    bool readProblem();
    Status fail(const std::string& what);

    std::istream& input;
    std::string name;
    bool started = false;
    std::int64_t announced = 0;
    int problemIndex = 0;
    MkpProblem read;
    std::string why;
    bool failed = false;
};
