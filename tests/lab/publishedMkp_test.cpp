// The published MKP problems, which CI keeps beside the project: each read whole, its LP bound the
// one Chu and Beasley list, and the pseudo-utility repair leaving a selection that fits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lab/mkpBound.h"
#include "lab/mkpFile.h"
#include "lab/mkpHandling.h"
#include "random/eoRng.h"

namespace {

namespace fs = std::filesystem;

// One row of the reference list; index counts from 1 within its file.
struct Listed {
    std::string file;
    int index;
    double lpBound;
};

// Columns are taken by position. A file that cannot be opened gives an empty list, which the
// caller's count check catches, while a number that does not parse throws.
std::vector<Listed> listedProblems(const fs::path& csv) {
    std::ifstream in(csv);
    std::vector<Listed> listed;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name, file, index, best, bound;
        std::getline(row, name, ',');
        std::getline(row, file, ',');
        std::getline(row, index, ',');
        // Read only to step past the column; the name and the best value are not kept.
        std::getline(row, best, ',');
        std::getline(row, bound, ',');
        listed.push_back({file, std::stoi(index), std::stod(bound)});
    }
    return listed;
}

TEST(PublishedMkp, EveryProblemReadsRepairsToAFitAndHasThePublishedLpBound) {
    const fs::path folder = fs::path(PUBLIC_INSTANCES_DIR) / "mkp";
    if (!fs::exists(folder / "reference.csv"))
        GTEST_SKIP() << "no MKP problems at " << folder << " beside the project";
    const std::vector<Listed> listed = listedProblems(folder / "reference.csv");
    ASSERT_EQ(270u, listed.size());
    std::map<std::string, std::vector<MkpProblem>> files;
    for (const Listed& l : listed) {
        // Many rows name the same file, so each file is parsed once, at its first row.
        if (files.count(l.file)) continue;
        std::ifstream in(folder / l.file);
        MkpFile file(in, l.file);
        auto& problems = files[l.file];
        for (MkpFile::Status s; (s = file.readNext()) != MkpFile::Status::end;) {
            // A malformed problem ends the test here, so the loop cannot spin on a status that
            // never becomes end.
            ASSERT_EQ(MkpFile::Status::problem, s) << file.problemText();
            problems.push_back(file.current());
        }
        ASSERT_EQ(30u, problems.size()) << l.file;
    }
    rng.setSeed(270);
    for (const Listed& l : listed) {
        SCOPED_TRACE(l.file + " " + std::to_string(l.index));
        // Index 1 is element 0; an index outside the file's 30 problems makes at() throw.
        const MkpProblem& problem = files[l.file].at(l.index - 1);
        const auto lp = solveLpRelaxation(problem);
        if (lpSolverBuiltIn()) {
            ASSERT_TRUE(lp);
            // The tolerance is relative: a bound of 20000 may differ by 0.02.
            EXPECT_NEAR(l.lpBound, lp->bound, 1e-6 * l.lpBound);
        }
        // Without an LP solution the repair still runs, on an empty set of prices.
        const MkpInstance instance(problem, lp ? lp->duals : std::vector<double>{});
        for (bool full : {true, false}) {
            Selection s(static_cast<unsigned>(problem.itemCount()), full);
            if (!full)
                for (std::size_t j = 0; j < s.size(); ++j) s[j] = rng.chance(0.5);
            // The repair updates these totals as it changes genes, so the checks below recount
            // from the genes, first for the fit and then against the running loads.
            MkpTotals totals = instance.totals(s);
            pseudoUtilityRepair(instance, s, totals);
            EXPECT_TRUE(instance.fits(instance.totals(s)));
            EXPECT_EQ(instance.totals(s).loads, totals.loads);
        }
    }
}

}  // namespace
