/*
 * Runs the tool over one input: reads an instance, solves it and writes its result before reading
 * the next, with the item list reused between rounds. The loop ends only by returning the exit
 * status, at the end of the input or at the first instance that cannot be read or held in memory.
 */
#include "optimum/optimumRun.h"

#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "app/instanceFile.h"
#include "optimum/optimumReport.h"
#include "optimum/solveKnapsack.h"

namespace {

// The time limit and the seconds reported both run from `start`, before the instance was read.
InstanceResult solveInstance(int number, const std::vector<WideItem>& items, std::int64_t capacity,
                             const SolverLimits& limits, Deadline::Clock::time_point start) {
    KnapsackSolution solution =
        solveKnapsack(items, capacity, limits, Deadline(limits.seconds, start));
    const std::chrono::duration<double> taken = Deadline::Clock::now() - start;
    return {number, capacity, items.size(), std::move(solution), taken.count()};
}

}  // namespace

int solveInstanceFile(std::istream& input, const OptimumOptions& options, std::ostream& out,
                      std::ostream& err) {
    InstanceFile file(input, options.fileName, InstanceFile::wideRange);
    OptimumReport report(out, options);
    int status = exitAllOptimal;
    std::vector<WideItem> items;
    std::int64_t capacity = 0;
    for (int number = 1;; ++number) {
        const auto start = Deadline::Clock::now();
        switch (file.readNext(items, capacity)) {
            case InstanceFile::Status::end:
                return status;
            case InstanceFile::Status::malformed:
                err << file.problem() << std::endl;
                // Replaces whatever status the earlier instances led to; their results are already
                // written.
                return exitBadFile;
            case InstanceFile::Status::instance:
                break;
        }
        InstanceResult result;
        try {
            result = solveInstance(number, items, capacity, options.limits, start);
        } catch (const std::bad_alloc&) {
            // Beyond the limits the search keeps to: the items' own copies and tables.
            err << options.fileName << ": instance " << number << ": not enough memory for its "
                << items.size() << " items" << std::endl;
            return exitBadFile;
        }
        // Once set, this status lasts: a later instance solved to the optimum does not reset it.
        // An infeasible instance counts as solved and leaves the status as it was.
        if (result.solution.status == KnapsackSolution::Status::unproven) status = exitSomeUnproven;
        report.write(result);
    }
}
