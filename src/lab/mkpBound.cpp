/*
 * Computes the optimum and dual prices of a problem's LP relaxation with GLPK, or returns nothing
 * in a build without it. Both branches define the same two functions, so callers compile either
 * way and have to handle an empty result. A helper builds the whole LP; the solving function runs
 * the simplex on it and copies the results out before the LP is freed.
 */
#include "lab/mkpBound.h"

#ifdef KNAPSACK_HAVE_GLPK
#include <glpk.h>

#include <memory>

namespace {

struct ProblemDeleter {
    void operator()(glp_prob* lp) const { glp_delete_prob(lp); }
};

// Column j is item j in [0, 1], row i constraint i bounded above by its capacity; GLPK counts
// from 1 and reads the matrix as (row, column, value) triples.
std::unique_ptr<glp_prob, ProblemDeleter> relaxationOf(const MkpProblem& problem) {
    std::unique_ptr<glp_prob, ProblemDeleter> lp(glp_create_prob());
    const int n = static_cast<int>(problem.itemCount());
    const int m = static_cast<int>(problem.constraintCount());
    glp_set_obj_dir(lp.get(), GLP_MAX);
    glp_add_rows(lp.get(), m);
    for (int i = 1; i <= m; ++i)
        glp_set_row_bnds(lp.get(), i, GLP_UP, 0.0, static_cast<double>(problem.capacities[i - 1]));
    glp_add_cols(lp.get(), n);
    for (int j = 1; j <= n; ++j) {
        glp_set_col_bnds(lp.get(), j, GLP_DB, 0.0, 1.0);
        glp_set_obj_coef(lp.get(), j, static_cast<double>(problem.values[j - 1]));
    }
    // GLPK ignores element 0 of these arrays, so a placeholder fills it and the count passed on is
    // one less than the size: three nonzero weights make arrays of four and a count of 3.
    std::vector<int> rows{0}, cols{0};
    std::vector<double> entries{0.0};
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j)
            if (const std::int64_t w = problem.weights[i - 1][j - 1]; w != 0) {
                rows.push_back(i);
                cols.push_back(j);
                entries.push_back(static_cast<double>(w));
            }
    glp_load_matrix(lp.get(), static_cast<int>(rows.size()) - 1, rows.data(), cols.data(),
                    entries.data());
    return lp;
}

}  // namespace

bool lpSolverBuiltIn() { return true; }

std::optional<LpRelaxation> solveLpRelaxation(const MkpProblem& problem) {
    auto lp = relaxationOf(problem);
    glp_smcp settings;
    glp_init_smcp(&settings);
    settings.msg_lev = GLP_MSG_OFF;
    settings.presolve = GLP_ON;
    // A return of 0 does not yet mean an optimum was found; the status has to confirm it.
    if (glp_simplex(lp.get(), &settings) != 0 || glp_get_status(lp.get()) != GLP_OPT)
        return std::nullopt;
    LpRelaxation relaxation;
    relaxation.bound = glp_get_obj_val(lp.get());
    const int m = static_cast<int>(problem.constraintCount());
    // Pushed in row order, so duals[i - 1] belongs to capacities[i - 1].
    for (int i = 1; i <= m; ++i) relaxation.duals.push_back(glp_get_row_dual(lp.get(), i));
    return relaxation;
}

#else

bool lpSolverBuiltIn() { return false; }

std::optional<LpRelaxation> solveLpRelaxation(const MkpProblem&) { return std::nullopt; }

#endif
