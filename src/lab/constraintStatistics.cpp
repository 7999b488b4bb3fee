/*
 * Prints one space-separated line to standard output, changing the shared stream's number format
 * only for the share.
 */
#include "lab/constraintStatistics.h"

#include <iomanip>
#include <iostream>

void printFeasibleLine(std::uint64_t generation, std::uint64_t evaluations, double share,
                       bool anyFeasible, double bestFeasible) {
    std::cout << "Feasible: " << generation << ' ' << evaluations << ' ' << std::fixed
              << std::setprecision(3) << share << ' ';
    // Both settings stick to the stream, so later output needs the defaults back.
    std::cout.unsetf(std::ios::floatfield);
    std::cout << std::setprecision(6);
    // The cast prints 1234567 in full, not as 1.23457e+06, and drops any fraction.
    if (anyFeasible)
        std::cout << static_cast<std::int64_t>(bestFeasible) << '\n';
    else
        std::cout << "-\n";
}
