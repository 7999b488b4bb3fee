#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lab/labOptions.h"
#include "params/eoParam.h"
#include "selection/eoConstraintJudge.h"

class CommandLine;
class eoParser;

using MkpComparison = eoComparisonRule;

// The options of the multidimensional runs; none of them given, the lab reads the program's
// format as before.
struct MkpOptions {
    std::string file;
    std::uint64_t evaluations = 100000;
    unsigned problem = 0;  // 0: every problem of the file
    bool normalised = false;
    std::uint32_t seed = 0;  // 0: from the clock
    bool feasibleStats = false;
    MkpComparison comparison = MkpComparison::fitness;
    double objectiveChance = 0.45;
    bool adaptive = false;
    // Farmani and Wright's penalty, drawn from the population and each child.
    bool selfAdaptive = false;
    double coefficient = 0.0;  // 0: the largest value per unit of violation an item adds
    bool coefficientInside = false;
    unsigned coreWidth = 0;   // the items the search varies (0: all)
    bool swapSearch = false;  // the swap descent on the children that enter
};

class MkpParameters {
  public:
    void registerWith(eoParser& parser);
    // Throws std::invalid_argument naming an option no run can work with.
    MkpOptions read(const eoParser& parser) const;
    // The file named, before any other value is checked: a wrong one is refused on that path.
    std::string fileNamed() const;
    // The program's format has one constraint and the program's run: refuses the MKP options
    // given there, and reads those its runs share.
    SharedRunOptions readWithoutFile(const eoParser& parser) const;

  private:
    std::vector<std::unique_ptr<eoParam>> params;
};

// The MKP file the command line names, if it names one.
std::optional<std::string> mkpFileNamed(const CommandLine& commandLine);

// Solves the problems of an OR-Library MKP file, each with the lab's handling on a steady-state
// GA; returns the exit status (the program's: 1 after the runs, 2 for a file it cannot read).
int solveMkpFile(const CommandLine& commandLine, const std::string& file);
