/*
 * Writes the results to a stream, as CSV rows for scripts or as lines for people. The format in
 * the options decides both whether the constructor writes the CSV header and which writer each
 * result goes to, so one report serves a whole output and the header comes once, before the rows.
 */
#include "optimum/optimumReport.h"

#include <iomanip>
#include <sstream>
#include <string>

namespace {

std::string bits(const std::vector<bool>& selection) {
    std::string text;
    text.reserve(selection.size());
    for (bool packed : selection) text += packed ? '1' : '0';
    return text;
}

// A stream of its own keeps the fixed notation and six digits from sticking to the output, where a
// time limit of 60 would then print as 60.000000.
std::string decimal(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(6) << seconds;
    return text.str();
}

const char* statusName(KnapsackSolution::Status status) {
    switch (status) {
        case KnapsackSolution::Status::optimal:
            return "optimal";
        case KnapsackSolution::Status::unproven:
            return "unproven";
        case KnapsackSolution::Status::infeasible:
            return "infeasible";
    }
    return "";
}

}  // namespace

OptimumReport::OptimumReport(std::ostream& out, const OptimumOptions& options)
    : out(out), options(options) {
    if (options.format == OptimumOptions::Format::csv) out << csvHeader << '\n';
}

void OptimumReport::write(const InstanceResult& result) {
    if (options.format == OptimumOptions::Format::csv)
        writeCsv(result);
    else
        writeText(result);
    // Each result reaches the reader before the next instance is begun, which may take long.
    out.flush();
}

// Both branches write the same nine columns. An infeasible instance leaves value, weight and upper
// bound empty, so number 3 with capacity 10 starts "3,infeasible,,,10,," and the item count still
// falls in the seventh column.
void OptimumReport::writeCsv(const InstanceResult& r) {
    const KnapsackSolution& s = r.solution;
    out << r.number << ',' << statusName(s.status) << ',';
    if (s.status == KnapsackSolution::Status::infeasible)
        out << ",," << r.capacity << ",,";
    else
        out << decimalText(s.value) << ',' << decimalText(s.weight) << ',' << r.capacity << ','
            << decimalText(s.upperBound) << ',';
    out << r.items << ',' << bits(s.selection) << ',' << decimal(r.seconds) << '\n';
}

void OptimumReport::writeText(const InstanceResult& r) {
    const KnapsackSolution& s = r.solution;
    out << "instance " << r.number << " (" << r.items << " items, capacity " << r.capacity
        << ", read and solved in " << decimal(r.seconds) << " s)\n";
    switch (s.status) {
        case KnapsackSolution::Status::optimal:
            out << "  optimal value " << decimalText(s.value) << ", weight "
                << decimalText(s.weight) << '\n';
            break;
        case KnapsackSolution::Status::unproven:
            out << "  NOT PROVEN OPTIMAL: the time limit of " << options.limits.seconds
                << " s stopped the search (more --time-limit or --memory-limit may finish it)\n"
                << "  best value found " << decimalText(s.value) << ", weight "
                << decimalText(s.weight) << "; no selection is worth more than "
                << decimalText(s.upperBound) << '\n';
            break;
        case KnapsackSolution::Status::infeasible:
            out << "  no selection fits: even the lightest weighs more than the capacity\n";
            // Returns rather than breaks, so that no selection line follows.
            return;
    }
    out << "  selection " << bits(s.selection) << '\n';
}
