#pragma once

#include <memory>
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

  private:
    std::vector<std::unique_ptr<eoParam>> params;
};

// Throws std::invalid_argument naming the option when no component can work with a value.
void checkRunOptions(const RunOptions& options);
