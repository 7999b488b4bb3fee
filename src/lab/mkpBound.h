#pragma once

#include <optional>
#include <vector>

#include "lab/mkpFile.h"

// The LP relaxation of a problem (0 <= x_j <= 1): its optimum, the upper bound papers measure
// gaps against, and the constraints' dual prices, which weigh them into Chu and Beasley's
// surrogate constraint.
struct LpRelaxation {
    double bound = 0.0;
    std::vector<double> duals;
};

// Whether this build solves LPs (it does where GLPK's library was found).
bool lpSolverBuiltIn();

// The relaxation's optimum; nothing when the build has no LP solver or the solver fails.
std::optional<LpRelaxation> solveLpRelaxation(const MkpProblem& problem);
