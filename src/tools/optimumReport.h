#pragma once

#include <cstddef>
#include <ostream>

#include "tools/knapsackSolution.h"
#include "tools/optimumOptions.h"

// One instance's result as the tool prints it.
struct InstanceResult {
    int number;  // from 1, in file order
    std::int32_t capacity;
    std::size_t items;
    KnapsackSolution solution;
    double seconds;
};

// Writes the results for people or, in CSV, for scripts.
class OptimumReport {
  public:
    static constexpr const char* csvHeader =
        "instance,status,value,weight,capacity,upper_bound,items,selection,seconds";

    OptimumReport(std::ostream& out, const OptimumOptions& options);

    void write(const InstanceResult& result);

  private:
    void writeCsv(const InstanceResult& result);
    void writeText(const InstanceResult& result);

    std::ostream& out;
    const OptimumOptions& options;
};
