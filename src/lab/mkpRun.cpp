/*
 * Solves the problems of an OR-Library knapsack file one after another, from the command line to
 * the printed result. Options are registered, read and checked against each other before the file
 * is opened, so a bad combination ends the run early. Each problem then gets its own seed, LP
 * relaxation, first population and evolution, followed by the best answer, the evaluations spent
 * and the bound. A separate path hands the few options that also apply without such a file to the
 * single-constraint runs.
 */
#include "lab/mkpRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "app/commandLine.h"
#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "app/runInstance.h"
#include "core/eoPop.h"
#include "lab/labOptions.h"
#include "lab/mkpBound.h"
#include "lab/mkpCore.h"
#include "lab/mkpEvolution.h"
#include "lab/mkpHandling.h"
#include "lab/runLabInstance.h"
#include "params/eoParser.h"
#include "params/eoValueParam.h"
#include "random/eoInitFixedLength.h"
#include "random/eoRng.h"
#include "random/eoUniformGenerator.h"

namespace {

// Indexes into the params vector, so the order must match the add calls in registerWith exactly. A
// new option needs its entry at the same position in both places.
enum Param {
    fileParam,
    evaluationsParam,
    problemParam,
    violationParam,
    seedParam,
    statsParam,
    comparisonParam,
    chanceParam,
    adaptiveParam,
    coefficientParam,
    formParam,
    coreParam,
    swapParam
};

struct ComparisonWord {
    const char* word;
    MkpComparison comparison;
};

// The accepted spellings of --comparison. comparisonNamed searches this table, but its error
// message and the option's help text list the words separately.
const ComparisonWord comparisonWords[] = {{"fitness", MkpComparison::fitness},
                                          {"deb", MkpComparison::feasibility},
                                          {"epsilon", MkpComparison::epsilon},
                                          {"ranking", MkpComparison::ranking}};

constexpr const char* section = "MKP";

template <class T>
const T& valueOf(const std::vector<std::unique_ptr<eoParam>>& params, Param which) {
    // The cast is unchecked: T must be exactly the type the parameter was registered with, such as
    // std::uint64_t for the evaluations and unsigned for the problem.
    return static_cast<const eoValueParam<T>&>(*params[which]).current();
}

std::string invalid(const eoParam& param, const std::string& why) {
    return "Invalid option --" + param.name() + "=" + param.toText() + ": " + why;
}

// The lab's handlings over m constraints; the orderings' decoder has no multidimensional form.
MkpScoring scoringFor(const LabOptions& lab, const MkpOptions& mkp) {
    // The coefficient and its form are copied whatever the handling is; refuseMismatchedRules
    // later rejects a positive coefficient where there is no penalty. The write-back share comes
    // from the lab options unless a case below overrides it.
    const bool normalised = mkp.normalised;
    MkpScoring scoring;
    scoring.coefficient = mkp.coefficient;
    scoring.coefficientInside = mkp.coefficientInside;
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
        case ConstraintHandling::selfAdaptivePenalty:
            // The scheme then sets every fitness from the population.
            scoring.handling = MkpHandling::penalty;
            break;
        case ConstraintHandling::randomDecoder:
            // Thrown while the options are being checked, since solveMkpFile calls this once
            // before opening the file. The call in runProblem repeats a mapping that has already
            // succeeded.
            throw std::invalid_argument(
                "Invalid option --ogranicenje=dekoder: the orderings' decoder packs one "
                "constraint; on MKP files decode with pohlepni_dekoder");
    }
    return scoring;
}

// Nothing later on this path reads these two fields, so without the refusal the options would be
// silently ignored.
void refuseSingleConstraintOptions(const LabOptions& lab) {
    if (lab.frontierWidth > 0)
        throw std::invalid_argument(
            "Invalid option --rub: the frontier re-pack packs one constraint");
    if (lab.eliteCount > 0)
        throw std::invalid_argument(
            "Invalid option --elitizam: the MKP runs are steady-state and always keep the best");
}

// The rules compare violations, which a repaired population has none of; the adaptive
// coefficient moves a penalty.
void refuseMismatchedRules(const MkpOptions& mkp, const MkpScoring& scoring) {
    // Decoders count as repairs here, because scoringFor maps the greedy decoder to the
    // pseudo-utility repair with a write-back share of 0.
    const bool repairs = scoring.handling == MkpHandling::randomRepair ||
                         scoring.handling == MkpHandling::pseudoUtilityRepair;
    if (mkp.comparison != MkpComparison::fitness && repairs)
        throw std::invalid_argument(
            "Invalid option --comparison: a repaired or decoded member has no violation to "
            "compare; use it with smrt or a penalty");
    if (mkp.adaptive && scoring.handling != MkpHandling::penalty)
        throw std::invalid_argument("Invalid option --adaptive: only a penalty adapts");
    if (mkp.swapSearch && scoring.handling != MkpHandling::pseudoUtilityRepair)
        throw std::invalid_argument(
            "Invalid option --swap-search: it follows the pseudo-utility repair");
    if (mkp.coefficient > 0.0 && scoring.handling != MkpHandling::penalty)
        throw std::invalid_argument("Invalid option --coefficient: only a penalty has one");
    // Needs selfAdaptive to be filled in from the lab's handling beforehand; the option reader
    // does not set it.
    if (mkp.selfAdaptive && (mkp.adaptive || mkp.coefficient > 0.0 || mkp.coefficientInside ||
                             mkp.comparison != MkpComparison::fitness))
        throw std::invalid_argument(
            "Invalid option --ogranicenje=kazna_samoprilagodljiva: the self-adaptive penalty "
            "draws its fitness from the population, without a coefficient, a form or a rule");
}

// The bound is an upper limit on the value, so the gap shows how much could still be missing. A
// bound of 200 and an answer of 190 give 5.0000%.
void printBound(const std::optional<LpRelaxation>& lp, const MkpAnswer& answer) {
    if (!lp) {
        std::cout << "LP bound: unavailable ("
                  << (lpSolverBuiltIn() ? "the LP solver failed" : "built without GLPK") << ")\n";
        return;
    }
    std::cout << "LP bound: " << std::fixed << std::setprecision(6) << lp->bound;
    // Without an answer there is no gap to print, and a bound of 0 would divide by zero.
    if (answer.found() && lp->bound > 0.0)
        std::cout << " gap " << std::setprecision(4)
                  << 100.0 * (lp->bound - static_cast<double>(answer.value())) / lp->bound << '%';
    // Stream formatting outlives this call, so the float format and the precision are put back to
    // the defaults before the next problem prints.
    std::cout.unsetf(std::ios::floatfield);
    std::cout << std::setprecision(6) << '\n';
}

// Who is better under the run's rule: the fitness (the scalar path), Deb's rules, the
// epsilon level, or the stochastic ranking's positions.
void runProblem(const RunOptions& options, const LabOptions& lab, const MkpOptions& mkp,
                const MkpProblem& problem) {
    // The construction order matters: the instance refers to the problem, the answer to the
    // instance, and the score to both, so each must outlive the next. A failed relaxation leaves
    // the duals empty, and the instance then prices by capacity.
    const std::optional<LpRelaxation> lp = solveLpRelaxation(problem);
    const MkpInstance instance(problem, lp ? lp->duals : std::vector<double>{});
    MkpAnswer answer(instance);
    MkpScore score(instance, answer, scoringFor(lab, mkp));

    eoUniformGenerator<bool> bits(true, rng);
    eoInitFixedLength<Selection> init(static_cast<unsigned>(problem.itemCount()), bits);
    std::optional<MkpCore> core;
    // A width of 0, or one that covers every item, leaves the core empty and all items free to
    // vary. With 100 items, a width of 100 is therefore the same as 0.
    if (mkp.coreWidth > 0 && mkp.coreWidth < problem.itemCount())
        core = mkpCoreOf(instance, mkp.coreWidth);
    // The descent expects the best items first, so the ascending order is reversed; a core
    // supplies its own list. This only sets the items: no member of the first population is
    // improved here.
    if (mkp.swapSearch)
        score.searchOver(core ? core->items
                              : std::vector<std::uint32_t>(instance.ascendingUtility().rbegin(),
                                                           instance.ascendingUtility().rend()));
    eoPop<Selection> pop;
    // Entry k holds the value and violation of member k of the population. Both vectors must grow
    // together, since evolveMkp receives them as a pair.
    std::vector<eoConstrainedScore> scores;
    std::uint64_t evaluations = 0;
    for (unsigned k = 0; k < options.populationSize; ++k) {
        Selection member;
        if (core)
            drawCoreMember(*core, member);
        else
            init(member);
        // A feasible start only drops items at random and does not refill. This repair is not
        // counted as an evaluation and applies whatever handling the scoring uses.
        if (lab.start == StartKind::feasible) {
            MkpTotals totals = instance.totals(member);
            randomMkpRepair(instance, member, totals);
        }
        // Scoring skips a selection whose fitness is still valid, and its last score would then
        // belong to the previous member.
        member.invalidate();
        score(member);
        ++evaluations;
        pop.push_back(std::move(member));
        // Must directly follow the scoring, because the next member overwrites the last score.
        scores.push_back(score.lastScore());
    }
    if (mkp.feasibleStats) printFeasibleStats(instance, pop, 0, evaluations);
    // The evaluations already hold the first population, so the evolution gets only what remains
    // of the budget. The answer collects the best along the way through score, so it is printed
    // only afterwards.
    evolveMkp(options, mkp, instance, core ? &*core : nullptr, score, pop, scores, evaluations);
    std::cout << answer.line() << '\n';
    std::cout << "Evaluations: " << evaluations << '\n';
    printBound(lp, answer);
}

// The reason is a system error number as openInstanceFile returns it, passed by value so that
// later calls cannot change it before it is printed.
int openFailure(const std::string& file, int reason) {
    std::cout << "Cannot open " << file << ": " << std::strerror(reason) << '.' << std::endl;
    return exitBadInstanceFile;
}

}  // namespace

void MkpParameters::registerWith(eoParser& parser) {
    // The parser is given the parameter object itself, while params owns it. Moving the pointer
    // does not move the object, so what the parser was given stays in place when the vector grows.
    auto add = [&](std::unique_ptr<eoParam> param) {
        parser.addParam(*param, section);
        params.push_back(std::move(param));
    };
    add(std::make_unique<eoValueParam<std::string>>(
        "", "mkp", "OR-Library MKP file to solve instead of podaci.txt (m constraints)", 0, false));
    add(std::make_unique<eoValueParam<std::uint64_t>>(
        100000, "evaluations",
        "evaluations per run, the first population included (MKP: 100000; one constraint: no "
        "budget)",
        0, false));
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
        "print per generation the feasible share and the best feasible value", 0, false));
    add(std::make_unique<eoValueParam<std::string>>(
        "fitness", "comparison",
        "who wins a tournament (MKP: and leaves the population): fitness (the scalar), deb "
        "(feasibility rules), epsilon (epsilon level), ranking (stochastic ranking)",
        0, false));
    add(std::make_unique<eoValueParam<double>>(
        0.45, "objective-chance",
        "ranking: chance that two infeasible members are compared by value", 0, false));
    add(std::make_unique<eoValueParam<bool>>(
        false, "adaptive",
        "MKP penalties: the coefficient adapts to the feasibility of the recent bests", 0, false));
    add(std::make_unique<eoValueParam<double>>(
        0.0, "coefficient",
        "MKP penalties: the coefficient (0: the largest value per unit of violation an item adds)",
        0, false));
    add(std::make_unique<eoValueParam<std::string>>(
        "outside", "penalty-form",
        "MKP penalties: outside (coefficient times shape of the violation) or inside (shape of "
        "the coefficient times the violation, the classic log2(1+rv) and (rv)^2)",
        0, false));
    add(std::make_unique<eoValueParam<unsigned>>(
        0, "core",
        "MKP: the items the search varies, those nearest the greedy's split item in "
        "pseudo-utility order (0: all)",
        0, false));
    add(std::make_unique<eoValueParam<bool>>(
        false, "swap-search",
        "MKP pohlepni_popravak written back: 1-1 swaps over the varied items on each child that "
        "enters the population while one improves, their cost counted as evaluations",
        0, false));
}

namespace {

MkpComparison comparisonNamed(const eoParam& param) {
    // Looks the word up by exact, case-sensitive match, so Deb is refused where deb is accepted.
    const std::string comparison = param.toText();
    const auto named = std::find_if(std::begin(comparisonWords), std::end(comparisonWords),
                                    [&](const ComparisonWord& w) { return comparison == w.word; });
    if (named == std::end(comparisonWords))
        throw std::invalid_argument(
            invalid(param, "the comparison is fitness, deb, epsilon or ranking"));
    return named->comparison;
}

double objectiveChanceOf(const eoParam& param) {
    const double chance = static_cast<const eoValueParam<double>&>(param).current();
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too. Both 0 and 1 are accepted.
    if (!(chance >= 0.0 && chance <= 1.0))
        throw std::invalid_argument(invalid(param, "the chance lies between 0 and 1"));
    return chance;
}

// What the single-constraint runs take too.
bool shared(Param which) {
    // readWithoutFile accepts these four and refuses every other option when it is given, so a new
    // option counts as file-only until it is added here.
    return which == evaluationsParam || which == statsParam || which == comparisonParam ||
           which == chanceParam;
}

}  // namespace

// Reads and checks each option alone; conflicts between options are left to refuseMismatchedRules.
// selfAdaptive is not set here, as it depends on the lab's handling.
MkpOptions MkpParameters::read(const eoParser& parser) const {
    MkpOptions mkp;
    mkp.file = valueOf<std::string>(params, fileParam);
    // These values are stored unsigned, so a minus sign can only be recognised in the text as
    // given. Options left at their defaults have no such text and are passed over.
    for (Param whole : {evaluationsParam, problemParam, seedParam, coreParam})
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
    mkp.comparison = comparisonNamed(*params[comparisonParam]);
    mkp.objectiveChance = objectiveChanceOf(*params[chanceParam]);
    mkp.adaptive = valueOf<bool>(params, adaptiveParam);
    mkp.coefficient = valueOf<double>(params, coefficientParam);
    const std::string& form = valueOf<std::string>(params, formParam);
    if (form != "outside" && form != "inside")
        throw std::invalid_argument(
            invalid(*params[formParam], "the penalty's form is outside or inside"));
    mkp.coefficientInside = form == "inside";
    // Refuses negative numbers, NaN and infinity. 0 is allowed and asks MkpScore to derive the
    // coefficient from the items.
    if (!(mkp.coefficient >= 0.0 && std::isfinite(mkp.coefficient)))
        throw std::invalid_argument(
            invalid(*params[coefficientParam], "the coefficient is a finite number of at least 0"));
    mkp.swapSearch = valueOf<bool>(params, swapParam);
    mkp.coreWidth = valueOf<unsigned>(params, coreParam);
    return mkp;
}

std::string MkpParameters::fileNamed() const { return valueOf<std::string>(params, fileParam); }

// For runs on a single constraint. An option counts as given by its presence, not its value, so a
// file-only option is refused even when it repeats its default.
SharedRunOptions MkpParameters::readWithoutFile(const eoParser& parser) const {
    SharedRunOptions options;
    for (std::size_t k = 0; k < params.size(); ++k) {
        if (!parser.findGivenText(*params[k])) continue;
        if (!shared(static_cast<Param>(k)))
            throw std::invalid_argument(
                invalid(*params[k], "only the runs on an --mkp file take it"));
        options.anyGiven = true;
    }
    const eoParam& budget = *params[evaluationsParam];
    // The budget is copied only when given. Otherwise options.evaluations keeps its initial value,
    // so the registered default of 100000 does not limit these runs.
    if (const auto text = parser.findGivenText(budget)) {
        if (isNegativeNumber(*text))
            throw std::invalid_argument("Invalid option --" + budget.name() + "=" + *text +
                                        ": the value cannot be negative");
        options.evaluations = valueOf<std::uint64_t>(params, evaluationsParam);
    }
    // These three are read even when not given, so they carry the registered defaults; anyGiven
    // tells whether the user chose something.
    options.feasibleStats = valueOf<bool>(params, statsParam);
    options.comparison = comparisonNamed(*params[comparisonParam]);
    options.objectiveChance = objectiveChanceOf(*params[chanceParam]);
    return options;
}

// Finds out whether a file is named without validating any other value. All three option groups
// are registered so that the parser knows the whole command line; solveMkpFile later parses it
// again with a parser of its own.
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

// Returns the program's exit code. A refused option is printed and ends with exitAfterRun, while a
// file that cannot be opened, is malformed or lacks the requested problem ends with
// exitBadInstanceFile.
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
        // Has to come before refuseMismatchedRules, which reads the flag.
        mkp.selfAdaptive = lab.handling == ConstraintHandling::selfAdaptivePenalty;
        refuseSingleConstraintOptions(lab);
        refuseMismatchedRules(mkp, scoringFor(lab, mkp));
        // The first population is scored in full before any budget is checked, so 100 members need
        // a budget of at least 100.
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
    // A seed of 0 takes the clock in whole seconds, so two runs started within the same second
    // draw the same numbers. The seed printed with each problem allows it to be repeated.
    const std::uint32_t seed = mkp.seed ? mkp.seed : static_cast<std::uint32_t>(std::time(nullptr));
    MkpFile reader(input, file);
    for (;;) {
        switch (reader.readNext()) {
            case MkpFile::Status::malformed:
                std::cout << reader.problemText() << std::endl;
                return exitBadInstanceFile;
            case MkpFile::Status::end:
                // Known only at the end, because the file is read in sequence. Asking for problem
                // 12 of a file with 10 ends here; 0 asks for every problem and never does.
                if (mkp.problem > static_cast<unsigned>(reader.index())) {
                    std::cout << file << ": problem " << mkp.problem << " asked for, the file has "
                              << reader.index() << std::endl;
                    return exitBadInstanceFile;
                }
                return exitAfterRun;
            case MkpFile::Status::problem:
                // Leaves the switch, not the loop, and goes on to solve the problem.
                break;
        }
        // Skipped problems are still read in full. Reading also goes on after the requested one is
        // solved, so malformed text further on is still reported and decides the exit code.
        if (mkp.problem != 0 && static_cast<unsigned>(reader.index()) != mkp.problem) continue;
        const MkpProblem& problem = reader.current();
        // Each problem's run has a seed of its own, so one problem asked for alone runs as it
        // does among the others.
        const std::uint32_t problemSeed = seed + static_cast<std::uint32_t>(reader.index()) - 1;
        // Must precede runProblem, whose first population already draws from this shared
        // generator.
        rng.setSeed(problemSeed);
        std::cout << "Problem " << reader.index() << ": " << problem.itemCount() << " items, "
                  << problem.constraintCount() << " constraints, seed " << problemSeed << '\n';
        runProblem(options, lab, mkp, problem);
        // Shows each result as soon as it is ready, and stops when the output can no longer be
        // written, since further runs would have nowhere to report.
        if (!std::cout.flush()) return exitAfterRun;
    }
}
