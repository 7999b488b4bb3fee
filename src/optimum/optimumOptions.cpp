/*
 * Turns the command-line arguments into options in one pass from left to right. The parser sorts
 * each argument into help, a file name or an option with a value, and hands the last kind to the
 * setter, which checks and stores it. Problems come back as text, and the first one ends the pass
 * with the options before it already stored.
 */
#include "optimum/optimumOptions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

const char* const OptimumOptions::usage =
    "Usage: knapsack-optimum [options] [file]\n"
    "Prints the exact optimum of every instance in the file (podaci.txt by default).\n"
    "Values, weights and capacities may reach 2^62 in magnitude.\n"
    "  --format=text|csv       output for people (default) or for scripts\n"
    "  --time-limit=SECONDS    time per instance, reading included, before giving up the proof\n"
    "                          (default 60)\n"
    "  --memory-limit=MIB      largest dynamic-programming table per instance (default 512)\n"
    "  -h, --help              print this text\n"
    "Exit status: 0 every instance solved, 2 unreadable or malformed file or an instance the "
    "memory cannot hold, 3 some instance not proven optimal in time, 64 bad command line, 74 the "
    "output could not be written.\n";

namespace {

// With only digits and points let through, strtod meets no sign, exponent or "inf". "1.2.3" fails
// because strtod stops at the second point, and a number too large becomes infinite and fails the
// last check.
bool readSeconds(const std::string& text, double& seconds) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(seconds);
}

bool readMebibytes(const std::string& text, std::uint64_t& bytes) {
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Twelve digits stay below 2^40, so the shift by 20 stays below 2^60 and cannot overflow;
    // "512" gives 536870912 bytes.
    bytes = std::stoull(text) << 20;
    return true;
}

// A name added here needs its own branch in the setter, whose last branch takes whatever is left
// as the memory limit.
bool takesValue(const std::string& name) {
    return name == "--format" || name == "--time-limit" || name == "--memory-limit";
}

}  // namespace

std::string OptimumOptions::set(const std::string& name, const std::string& value) {
    if (name == "--format") {
        if (value == "text")
            format = Format::text;
        else if (value == "csv")
            format = Format::csv;
        else
            return "--format takes text or csv, not '" + value + "'";
    } else if (name == "--time-limit") {
        if (!readSeconds(value, limits.seconds))
            return "--time-limit takes a number of seconds, not '" + value + "'";
    } else if (!readMebibytes(value, limits.memoryBytes)) {
        return "--memory-limit takes a whole number of MiB, not '" + value + "'";
    }
    return {};
}

std::string OptimumOptions::parse(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            help = true;
            // The arguments after a help flag are still checked, so a bad one is reported all the
            // same.
            continue;
        }
        // A lone "-" and an empty argument count as file names.
        if (argument.size() < 2 || argument[0] != '-') {
            if (fileNamed)
                return "more than one file named: '" + fileName + "', '" + argument + "'";
            fileName = argument;
            fileNamed = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (!takesValue(name)) return "unknown option '" + argument + "'";
        // "--format=" gives an empty value, which is then rejected; only a name without "=" takes
        // the next argument, even one that starts with "-".
        std::string value;
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return name + " needs a value";
        if (std::string problem = set(name, value); !problem.empty()) return problem;
    }
    return {};
}
