/*
 * Declares a report that keeps references to its stream and options, so both must outlive it.
 */
#pragma once

#include <ostream>

#include "optimum/instanceResult.h"
#include "optimum/optimumOptions.h"

// Writes the results for people or, in CSV, for scripts.
class OptimumReport {
  public:
    // The order of these columns must match the order in which writeCsv prints the fields.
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
