#include "lab/mkpRun.h"

#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <stdexcept>

#include "app/commandLine.h"
#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "app/runInstance.h"
#include "core/eoPop.h"
#include "lab/labOptions.h"
#include "lab/mkpBound.h"
#include "lab/mkpHandling.h"
#include "lab/runLabInstance.h"
#include "ops/eoDetBitFlip.h"
#include "ops/eoUBitXover.h"
#include "params/eoParser.h"
#include "params/eoValueParam.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"
#include "selection/eoDetTournamentSelect.h"

namespace {

enum Param { fileParam, evaluationsParam, problemParam, violationParam, seedParam, statsParam };

constexpr const char* section = "MKP";

template <class T>
const T& valueOf(const std::vector<std::unique_ptr<eoParam>>& params, Param which) {
    return static_cast<const eoValueParam<T>&>(*params[which]).current();
}

std::string invalid(const eoParam& param, const std::string& why) {
    return "Invalid option --" + param.name() + "=" + param.toText() + ": " + why;
}

// The lab's handlings over m constraints; the orderings' decoder has no multidimensional form.
MkpScoring scoringFor(const LabOptions& lab, bool normalised) {
    MkpScoring scoring;
    scoring.violation = normalised ? MkpViolation::normalised : MkpViolation::summed;
    scoring.writeBackShare = lab.writeBackShare;
    switch (lab.handling) {
        case ConstraintHandling::death:
            scoring.handling = MkpHandling::death;
            break;
        case ConstraintHandling::logPenalty:
        case ConstraintHandling::linearPenalty:
        case ConstraintHandling::quadraticPenalty:
            scoring.handling = MkpHandling::penalty;
            scoring.shape =
                lab.handling == ConstraintHandling::logPenalty      ? eoPenaltyShape::logarithmic
                : lab.handling == ConstraintHandling::linearPenalty ? eoPenaltyShape::linear
                                                                    : eoPenaltyShape::quadratic;
            break;
        case ConstraintHandling::randomRepair:
            scoring.handling = MkpHandling::randomRepair;
            break;
        case ConstraintHandling::greedyRepair:
            scoring.handling = MkpHandling::pseudoUtilityRepair;
            break;
        case ConstraintHandling::greedyDecoder:
            // Decoding: the repaired selection is scored, the genes left as they are.
            scoring.handling = MkpHandling::pseudoUtilityRepair;
            scoring.writeBackShare = 0.0;
            break;
        case ConstraintHandling::randomDecoder:
            throw std::invalid_argument(
                "Invalid option --ogranicenje=dekoder: the orderings' decoder packs one "
                "constraint; on MKP files decode with pohlepni_dekoder");
    }
    return scoring;
}

void refuseSingleConstraintOptions(const LabOptions& lab) {
    if (lab.frontierWidth > 0)
        throw std::invalid_argument(
            "Invalid option --rub: the frontier re-pack packs one constraint");
    if (lab.eliteCount > 0)
        throw std::invalid_argument(
            "Invalid option --elitizam: the MKP runs are steady-state and always keep the best");
}

bool sameGenes(const Selection& a, const Selection& b) {
    return static_cast<const std::vector<bool>&>(a) == static_cast<const std::vector<bool>&>(b);
}

bool duplicates(const eoPop<Selection>& pop, const Selection& child) {
    for (const Selection& member : pop)
        if (member.fitness() == child.fitness() && sameGenes(member, child)) return true;
    return false;
}

std::size_t worstIndex(const eoPop<Selection>& pop) {
    std::size_t worst = 0;
    for (std::size_t k = 1; k < pop.size(); ++k)
        if (pop[k].fitness() < pop[worst].fitness()) worst = k;
    return worst;
}

// `<generation> <evaluations> <feasible share> <best feasible value or ->`: what the fitness of a
// penalised population hides.
void printFeasibleStats(const MkpInstance& instance, const eoPop<Selection>& pop,
                        std::uint64_t generation, std::uint64_t evaluations) {
    std::size_t feasible = 0;
    std::int64_t best = -1;
    for (const Selection& member : pop) {
        const MkpTotals totals = instance.totals(member);
        if (!instance.fits(totals)) continue;
        ++feasible;
        best = std::max(best, totals.value);
    }
    std::cout << "Feasible: " << generation << ' ' << evaluations << ' ' << std::fixed
              << std::setprecision(3) << static_cast<double>(feasible) / pop.size() << ' ';
    std::cout.unsetf(std::ios::floatfield);
    std::cout << std::setprecision(6);
    if (best < 0)
        std::cout << "-\n";
    else
        std::cout << best << '\n';
}

void printBound(const std::optional<LpRelaxation>& lp, const MkpAnswer& answer) {
    if (!lp) {
        std::cout << "LP bound: unavailable ("
                  << (lpSolverBuiltIn() ? "the LP solver failed" : "built without GLPK") << ")\n";
        return;
    }
    std::cout << "LP bound: " << std::fixed << std::setprecision(6) << lp->bound;
    if (answer.found() && lp->bound > 0.0)
        std::cout << " gap " << std::setprecision(4)
                  << 100.0 * (lp->bound - static_cast<double>(answer.value())) / lp->bound << '%';
    std::cout.unsetf(std::ios::floatfield);
    std::cout << std::setprecision(6) << '\n';
}

// Chu and Beasley's scheme on the lab's handling: two tournament winners crossed uniformly, two
// genes flipped, the child scored and put in the worst member's place unless it is worse or a
// copy of a member. Every child scored counts against the budget, copies too.
void evolve(const RunOptions& options, const MkpOptions& mkp, const MkpInstance& instance,
            MkpScore& score, eoPop<Selection>& pop, std::uint64_t& evaluations) {
    eoDetTournamentSelect<Selection> tournament(options.tournamentSize);
    eoUBitXover<Selection> uniform(0.5f);
    eoDetBitFlip<Selection> flipTwo(2);
    std::uint64_t generation = 0;
    while (evaluations < mkp.evaluations) {
        Selection child = tournament(pop);
        Selection other = tournament(pop);
        uniform(child, other);
        flipTwo(child);
        child.invalidate();
        score(child);
        ++evaluations;
        const std::size_t worst = worstIndex(pop);
        if (!(child.fitness() < pop[worst].fitness()) && !duplicates(pop, child))
            pop[worst] = std::move(child);
        if (mkp.feasibleStats && evaluations % pop.size() == 0)
            printFeasibleStats(instance, pop, ++generation, evaluations);
    }
}

void runProblem(const RunOptions& options, const LabOptions& lab, const MkpOptions& mkp,
                const MkpProblem& problem) {
    const std::optional<LpRelaxation> lp = solveLpRelaxation(problem);
    const MkpInstance instance(problem, lp ? lp->duals : std::vector<double>{});
    MkpAnswer answer(instance);
    MkpScore score(instance, answer, scoringFor(lab, mkp.normalised));

    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Selection> init(static_cast<unsigned>(problem.itemCount()), bits);
    eoPop<Selection> pop;
    std::uint64_t evaluations = 0;
    for (unsigned k = 0; k < options.populationSize; ++k) {
        Selection member;
        init(member);
        if (lab.start == StartKind::feasible) {
            MkpTotals totals = instance.totals(member);
            randomMkpRepair(instance, member, totals);
        }
        member.invalidate();
        score(member);
        ++evaluations;
        pop.push_back(std::move(member));
    }
    if (mkp.feasibleStats) printFeasibleStats(instance, pop, 0, evaluations);
    evolve(options, mkp, instance, score, pop, evaluations);
    std::cout << answer.line() << '\n';
    std::cout << "Evaluations: " << evaluations << '\n';
    printBound(lp, answer);
}

int openFailure(const std::string& file, int reason) {
    std::cout << "Cannot open " << file << ": " << std::strerror(reason) << '.' << std::endl;
    return exitBadInstanceFile;
}

}  // namespace

void MkpParameters::registerWith(eoParser& parser) {
    auto add = [&](std::unique_ptr<eoParam> param) {
        parser.addParam(*param, section);
        params.push_back(std::move(param));
    };
    add(std::make_unique<eoValueParam<std::string>>(
        "", "mkp", "OR-Library MKP file to solve instead of podaci.txt (m constraints)", 0, false));
    add(std::make_unique<eoValueParam<std::uint64_t>>(
        100000, "evaluations", "MKP: evaluations per run, the first population included", 0,
        false));
    add(std::make_unique<eoValueParam<unsigned>>(
        0, "problem", "MKP: the 1-based problem of the file to solve (0: every one)", 0, false));
    add(std::make_unique<eoValueParam<std::string>>(
        "summed", "violation",
        "MKP penalties: summed (the excess weights) or normalised (each excess over its capacity)",
        0, false));
    add(std::make_unique<eoValueParam<std::uint32_t>>(
        0, "seed", "MKP: seed of the random numbers (0: from the clock)", 0, false));
    add(std::make_unique<eoValueParam<bool>>(
        false, "feasible-stats",
        "MKP: print per generation the feasible share and the best feasible value", 0, false));
}

MkpOptions MkpParameters::read(const eoParser& parser) const {
    MkpOptions mkp;
    mkp.file = valueOf<std::string>(params, fileParam);
    for (Param whole : {evaluationsParam, problemParam, seedParam})
        if (const auto text = parser.findGivenText(*params[whole]); text && isNegativeNumber(*text))
            throw std::invalid_argument(invalid(*params[whole], "the value cannot be negative"));
    mkp.evaluations = valueOf<std::uint64_t>(params, evaluationsParam);
    mkp.problem = valueOf<unsigned>(params, problemParam);
    const std::string& violation = valueOf<std::string>(params, violationParam);
    if (violation != "summed" && violation != "normalised")
        throw std::invalid_argument(
            invalid(*params[violationParam], "the violation is summed or normalised"));
    mkp.normalised = violation == "normalised";
    mkp.seed = valueOf<std::uint32_t>(params, seedParam);
    mkp.feasibleStats = valueOf<bool>(params, statsParam);
    return mkp;
}

std::string MkpParameters::fileNamed() const { return valueOf<std::string>(params, fileParam); }

void MkpParameters::refuseWithoutFile(const eoParser& parser) const {
    for (const auto& param : params)
        if (parser.findGivenText(*param))
            throw std::invalid_argument(invalid(*param, "only the runs on an --mkp file take it"));
}

std::optional<std::string> mkpFileNamed(const CommandLine& commandLine) {
    try {
        const std::unique_ptr<eoParser> parser = commandLine.parser();
        RunParameters run;
        run.registerWith(*parser);
        LabParameters lab;
        lab.registerWith(*parser);
        MkpParameters mkp;
        mkp.registerWith(*parser);
        const std::string file = mkp.fileNamed();
        if (file.empty()) return std::nullopt;
        return file;
    } catch (const std::exception&) {
        // What the words lack is reported by the program's own path, as before.
        return std::nullopt;
    }
}

int solveMkpFile(const CommandLine& commandLine, const std::string& file) {
    RunOptions options{};
    LabOptions lab;
    MkpOptions mkp;
    try {
        const std::unique_ptr<eoParser> parser = commandLine.parser();
        RunParameters parameters;
        LabParameters labParameters;
        MkpParameters mkpParameters;
        options = readRunOptions(
            *parser, parameters,
            [&](eoParser& p) {
                labParameters.registerWith(p);
                mkpParameters.registerWith(p);
            },
            labProgramName);
        lab = labParameters.read(*parser, options);
        mkp = mkpParameters.read(*parser);
        refuseSingleConstraintOptions(lab);
        scoringFor(lab, mkp.normalised);
        if (mkp.evaluations < options.populationSize)
            throw std::invalid_argument(
                "Invalid option --evaluations=" + std::to_string(mkp.evaluations) +
                ": the budget covers at least the first population");
    } catch (const std::exception& e) {
        std::cout << "Exception: " << e.what() << std::endl;
        return exitAfterRun;
    }

    std::ifstream input;
    if (const int reason = openInstanceFile(file, input)) return openFailure(file, reason);
    const std::uint32_t seed = mkp.seed ? mkp.seed : static_cast<std::uint32_t>(std::time(nullptr));
    MkpFile reader(input, file);
    for (;;) {
        switch (reader.readNext()) {
            case MkpFile::Status::malformed:
                std::cout << reader.problemText() << std::endl;
                return exitBadInstanceFile;
            case MkpFile::Status::end:
                if (mkp.problem > static_cast<unsigned>(reader.index())) {
                    std::cout << file << ": problem " << mkp.problem << " asked for, the file has "
                              << reader.index() << std::endl;
                    return exitBadInstanceFile;
                }
                return exitAfterRun;
            case MkpFile::Status::problem:
                break;
        }
        if (mkp.problem != 0 && static_cast<unsigned>(reader.index()) != mkp.problem) continue;
        const MkpProblem& problem = reader.current();
        // Each problem's run has a seed of its own, so one problem asked for alone runs as it
        // does among the others.
        const std::uint32_t problemSeed = seed + static_cast<std::uint32_t>(reader.index()) - 1;
        rng.setSeed(problemSeed);
        std::cout << "Problem " << reader.index() << ": " << problem.itemCount() << " items, "
                  << problem.constraintCount() << " constraints, seed " << problemSeed << '\n';
        runProblem(options, lab, mkp, problem);
        if (!std::cout.flush()) return exitAfterRun;
    }
}
