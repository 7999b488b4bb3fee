#pragma once

#include <memory>
#include <string>
#include <vector>

#include "params/eoParam.h"

class eoParser;

// The local copies of the fifteen run options, read once per instance.
struct RunOptions {
    unsigned populationSize;
    unsigned tournamentSize;
    unsigned crossoverPoints;
    double onePointRate;
    double uniformRate;
    double nPointRate;
    double bitFlipProbability;
    double bitMutationRate;
    double oneBitMutationRate;
    double crossoverProbability;
    double mutationProbability;
    unsigned maxGenerations;
    unsigned minGenerations;
    unsigned steadyGenerations;
    double targetFitness;
};

// Owns the option parameters: the parser only points at them, so they live as long as it is used.
class RunParameters {
  public:
    // Registers every option with the parser, in table order, and copies the parsed values.
    RunOptions registerWith(eoParser& parser);
    // Standard extraction wraps a negative text around to a huge whole number, so the first
    // whole-number option given one is refused (std::invalid_argument) with the text as typed.
    void refuseNegativeWholeNumbers() const;

  private:
    void noteNegativeText(const eoParser& parser, const eoParam& param);

    std::vector<std::unique_ptr<eoParam>> params;
    std::string firstNegativeOption;
};

// Throws std::invalid_argument naming the option when no component can work with a value.
void checkRunOptions(const RunOptions& options);

// Whether a whole-number option's text is a negative number, which standard extraction would wrap
// around to a huge one.
bool isNegativeNumber(const std::string& text);

// Throws std::runtime_error naming the population size, for a population the memory cannot hold.
[[noreturn]] void refusePopulationTooLarge(const RunOptions& options);
