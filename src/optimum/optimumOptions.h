#pragma once

#include <string>
#include <vector>

#include "app/instanceFile.h"
#include "optimum/solverLimits.h"

// The command line of knapsack-optimum.
struct OptimumOptions {
    enum class Format { text, csv };

    std::string fileName = InstanceFile::fileName;
    bool fileNamed = false;
    Format format = Format::text;
    SolverLimits limits;
    bool help = false;

    static const char* const usage;

    // Fills the options from the arguments after the program name; returns what is wrong with
    // them, or an empty text when nothing is.
    std::string parse(const std::vector<std::string>& arguments);

  private:
    std::string set(const std::string& name, const std::string& value);
};
