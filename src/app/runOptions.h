#pragma once

#include <memory>
#include <optional>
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

// How closely a given option text must say the value it is read as. The conversions never refuse
// anything: unreadable text and a number beyond the type keep the default, and what follows a
// number is ignored.
enum class OptionReading {
    // The program's: its documented readings stand (a leading number, the default kept for text
    // that is no number); refused are only texts that have none: a negative whole number, which
    // extraction wraps around, a number beyond its type and the words of a non-finite number.
    documented,
    // knapsack-lab's: besides, the whole text is one number of the option's type.
    whole
};

// Whether a whole-number option's text is a negative number, which standard extraction would wrap
// around to a huge one.
bool isNegativeNumber(const std::string& text);

// Why `text`, given for an option of type T (unsigned or double), is not the value it is read as;
// nothing when it is.
template <class T>
std::optional<std::string> misreading(const std::string& text, OptionReading reading);

// Owns the option parameters: the parser only points at them, so they live as long as it is used.
class RunParameters {
  public:
    explicit RunParameters(OptionReading reading = OptionReading::documented) : reading(reading) {}

    // Registers every option with the parser, in table order, and copies the parsed values.
    RunOptions registerWith(eoParser& parser);
    // The first option in table order whose text is misread is refused (std::invalid_argument)
    // with the text as typed.
    void refuseMisreadValues() const;

  private:
    template <class T>
    void noteMisreading(const eoParser& parser, const eoParam& param);

    OptionReading reading;
    std::vector<std::unique_ptr<eoParam>> params;
    std::string firstMisreading;
};

// Each of a tournament's contestants is a draw, for every member of every generation: a limit
// keeps a run's time within reach.
constexpr unsigned largestTournament = 1000000;

// Throws std::invalid_argument naming the option when no component can work with a value.
void checkRunOptions(const RunOptions& options);

// Throws std::runtime_error naming the population size, for a population the memory cannot hold.
[[noreturn]] void refusePopulationTooLarge(const RunOptions& options);
