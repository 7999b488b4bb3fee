#pragma once

#include <vector>

#include "core/eoBit.h"
#include "core/eoPop.h"

using Individual = eoBit<double>;
using Population = eoPop<Individual>;

// Members without genes: these components look at fitness only.
inline Population populationWithFitnesses(const std::vector<double>& fitnesses) {
    Population pop;
    for (double fitness : fitnesses) {
        Individual member;
        member.setFitness(fitness);
        pop.push_back(member);
    }
    return pop;
}
