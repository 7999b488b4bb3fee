#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"
#include "core/eoPrintable.h"

// Building blocks shared by the suites: individuals written as gene strings, populations
// given by their fitnesses, and printed text forms.

// Gene 0 first: "1100" packs the first two genes.
inline eoBit<double> bitsFrom(const std::string& genes) {
    eoBit<double> individual(static_cast<unsigned>(genes.size()));
    for (std::size_t i = 0; i < genes.size(); ++i) individual[i] = genes[i] == '1';
    return individual;
}

inline std::string genesOf(const eoBit<double>& individual) {
    std::string genes;
    for (bool gene : individual) genes += gene ? '1' : '0';
    return genes;
}

// One member per fitness, each with `genes` false genes.
inline eoPop<eoBit<double>> populationWithFitnesses(const std::vector<double>& fitnesses,
                                                    unsigned genes = 0) {
    eoPop<eoBit<double>> pop;
    for (double fitness : fitnesses) {
        pop.emplace_back(genes);
        pop.back().setFitness(fitness);
    }
    return pop;
}

inline std::vector<double> fitnessesOf(const eoPop<eoBit<double>>& pop) {
    std::vector<double> fitnesses;
    for (const eoBit<double>& member : pop) fitnesses.push_back(member.fitness());
    return fitnesses;
}

// Exactly what the output operator writes.
inline std::string printed(const eoPrintable& object) {
    std::ostringstream os;
    os << object;
    return os.str();
}
