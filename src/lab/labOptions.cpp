/*
 * Registers the lab's options with the command-line parser and turns their texts into a checked
 * LabOptions. The parameter objects made at registration stay in params, and reading finds each by
 * its position there, so registration comes first. Reading converts the values one after another
 * and throws std::invalid_argument at the first that is malformed, out of range or at odds with
 * the chosen handling. The shared options are checked separately, once the caller has filled them
 * in.
 */
#include "lab/labOptions.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "params/eoParser.h"
#include "params/eoValueParam.h"

namespace {

struct Choice {
    const char* word;
    ConstraintHandling handling;
};

// This table serves both the lookup and the list of words in the error message, so a new handling
// needs a row here to be accepted.
const Choice handlingWords[] = {
    {"smrt", ConstraintHandling::death},
    {"kazna_log", ConstraintHandling::logPenalty},
    {"kazna_lin", ConstraintHandling::linearPenalty},
    {"kazna_kvad", ConstraintHandling::quadraticPenalty},
    {"kazna_samoprilagodljiva", ConstraintHandling::selfAdaptivePenalty},
    {"popravak", ConstraintHandling::randomRepair},
    {"pohlepni_popravak", ConstraintHandling::greedyRepair},
    {"dekoder", ConstraintHandling::randomDecoder},
    {"pohlepni_dekoder", ConstraintHandling::greedyDecoder},
};

constexpr const char* randomStart = "slucajni";
constexpr const char* feasibleStart = "izvedivi";

// Registration order is help order within a section; index i of params is option i here.
enum Param { handlingParam, shareParam, frontierParam, eliteParam, startParam, countsParam };

std::string invalid(const eoParam& param, const std::string& why) {
    return "Invalid option --" + param.name() + "=" + param.toText() + ": " + why;
}

ConstraintHandling handlingNamed(const eoParam& param) {
    const std::string word = param.toText();
    for (const Choice& choice : handlingWords)
        if (word == choice.word) return choice.handling;
    std::string words;
    for (const Choice& choice : handlingWords)
        words += std::string(words.empty() ? "" : ", ") + choice.word;
    throw std::invalid_argument(invalid(param, "the constraint handling is one of " + words));
}

// A number option's value, held to the whole-text reading of the lab's other numbers.
template <class T>
T numberGiven(const eoParser& parser, const eoParam& param) {
    // Only a text the user gave is checked; without one the registered default is returned as it
    // is. T has to be the type the option was registered with, since the static_cast below does
    // not check it: double for the share, unsigned for the frontier and the elite.
    const std::optional<std::string> text = parser.findGivenText(param);
    if (text)
        if (const std::optional<std::string> why = misreading<T>(*text, OptionReading::whole))
            throw std::invalid_argument("Invalid option --" + param.name() + "=" + *text + ": " +
                                        *why);
    return static_cast<const eoValueParam<T>&>(param).current();
}

}  // namespace

// The add calls keep the order of the Param enum, because params is indexed by it. Each parameter
// lives on the heap, so the reference given to the parser stays valid when the pointer moves into
// params and the vector grows.
void LabParameters::registerWith(eoParser& parser) {
    auto add = [&](std::unique_ptr<eoParam> param, const char* section) {
        parser.addParam(*param, section);
        params.push_back(std::move(param));
    };
    // The literals break off after \xE8 where the next letter is a or e, because a hex escape
    // takes in every hex digit that follows and would swallow that letter.
    add(std::make_unique<eoValueParam<std::string>>(
            "smrt", "ogranicenje",
            "Na\xE8in rukovanja ograni\xE8"
            "enjem: smrt, kazna_log, kazna_lin, kazna_kvad, kazna_samoprilagodljiva, popravak, "
            "pohlepni_popravak, dekoder, pohlepni_dekoder",
            'O', false),
        "Ogranicenja");
    add(std::make_unique<eoValueParam<double>>(
            0.05, "udio_upisa", "Udio popravljenih jedinki upisanih u gene", 'W', false),
        "Ogranicenja");
    add(std::make_unique<eoValueParam<unsigned>>(
            0, "rub",
            "Broj predmeta s obje strane ruba pakiranja koje pohlepni popravak i dekoder "
            "egzaktno presla\x9Eu (0: ne presla\x9Eu)",
            'R', false),
        "Ogranicenja");
    add(std::make_unique<eoValueParam<unsigned>>(0, "elitizam", "Broj elitnih jedinki", 'L', false),
        "Selekcija");
    add(std::make_unique<eoValueParam<std::string>>(randomStart, "pocetak",
                                                    "Po\xE8"
                                                    "etna populacija: slucajni, izvedivi (slu\xE8"
                                                    "ajni stanjeni do izvedivosti)",
                                                    'S', false),
        "Populacija");
    add(std::make_unique<eoValueParam<bool>>(
            false, "brojanje",
            "Ispis broja evaluacija i najbolje izvedive vrijednosti u svakoj generaciji", 'I',
            false),
        "Generacije");
}

LabOptions LabParameters::read(const eoParser& parser, const RunOptions& options) const {
    LabOptions lab;
    lab.anyGiven = std::any_of(params.begin(), params.end(), [&](const auto& param) {
        return parser.findGivenText(*param).has_value();
    });
    lab.handling = handlingNamed(*params[handlingParam]);
    const eoParam& share = *params[shareParam];
    // The default of 0.05 stays in lab whatever the handling, so the check against the handling
    // also asks whether the share was given: smrt alone passes, smrt with 0.05 given is refused,
    // and smrt with 0 given passes.
    lab.writeBackShare = numberGiven<double>(parser, share);
    // Written as a negated conjunction so that NaN, for which both comparisons are false, is
    // refused as well; 0 and 1 themselves are accepted.
    if (!(lab.writeBackShare >= 0.0 && lab.writeBackShare <= 1.0))
        throw std::invalid_argument(invalid(share, "the share lies between 0 and 1"));
    // A share of 0 writes nothing back, which is all a handling that repairs nothing does.
    if (lab.writeBackShare > 0.0 && parser.findGivenText(share) && !usesRepair(lab.handling))
        throw std::invalid_argument(
            invalid(share, "only popravak and pohlepni_popravak write repaired genes back"));

    lab.frontierWidth = numberGiven<unsigned>(parser, *params[frontierParam]);
    if (lab.frontierWidth > FrontierRepack::widest)
        throw std::invalid_argument(invalid(
            *params[frontierParam],
            "the frontier is at most " + std::to_string(FrontierRepack::widest) + " items wide"));
    // A width of 0 re-packs nothing, so it goes with every handling.
    if (lab.frontierWidth > 0 && lab.handling != ConstraintHandling::greedyRepair &&
        lab.handling != ConstraintHandling::greedyDecoder)
        throw std::invalid_argument(invalid(
            *params[frontierParam], "only pohlepni_popravak and pohlepni_dekoder re-pack it"));

    const eoParam& elite = *params[eliteParam];
    lab.eliteCount = numberGiven<unsigned>(parser, elite);
    if (lab.eliteCount > options.populationSize)
        throw std::invalid_argument(invalid(elite, "the elite cannot outnumber the population"));

    const eoParam& start = *params[startParam];
    if (start.toText() == feasibleStart)
        lab.start = StartKind::feasible;
    else if (start.toText() != randomStart)
        throw std::invalid_argument(invalid(start, "the start is slucajni or izvedivi"));
    if (lab.start == StartKind::feasible && usesDecoder(lab.handling))
        throw std::invalid_argument(
            invalid(start, "a decoder's orderings all decode to packings that fit"));
    lab.showCounts = static_cast<const eoValueParam<bool>&>(*params[countsParam]).current();
    return lab;
}

// Call it after lab.shared is filled: read leaves that part at its defaults, with no budget and
// comparison by fitness, and those pass every check here.
void refuseMismatchedRules(const LabOptions& lab, const RunOptions& options) {
    const SharedRunOptions& shared = lab.shared;
    // With a population of 100, a budget of 99 is refused and one of 100 accepted; no budget at
    // all is accepted too.
    if (shared.evaluations && *shared.evaluations < options.populationSize)
        throw std::invalid_argument(
            "Invalid option --evaluations=" + std::to_string(*shared.evaluations) +
            ": the budget covers at least the first population");
    // Comparison by fitness goes with every handling; another rule gets past the check below only
    // with death or the logarithmic, linear or quadratic penalty.
    if (shared.comparison == eoComparisonRule::fitness) return;
    if (usesRepair(lab.handling) || usesDecoder(lab.handling) ||
        lab.handling == ConstraintHandling::selfAdaptivePenalty)
        throw std::invalid_argument(
            "Invalid option --comparison: a repaired or decoded member has no violation to "
            "compare, and the self-adaptive penalty is a fitness; use it with smrt or a penalty");
}

bool usesRepair(ConstraintHandling handling) {
    return handling == ConstraintHandling::randomRepair ||
           handling == ConstraintHandling::greedyRepair;
}

bool usesDecoder(ConstraintHandling handling) {
    return handling == ConstraintHandling::randomDecoder ||
           handling == ConstraintHandling::greedyDecoder;
}

// The default branch takes in death and also the repairs and decoders, so a new penalty without a
// case of its own would silently be scored as death.
Scoring scoringOf(ConstraintHandling handling) {
    switch (handling) {
        case ConstraintHandling::logPenalty:
            return Scoring::logarithmic;
        case ConstraintHandling::linearPenalty:
            return Scoring::linear;
        case ConstraintHandling::quadraticPenalty:
            return Scoring::quadratic;
        case ConstraintHandling::selfAdaptivePenalty:
            // Each generation's population then sets every member's fitness.
            return Scoring::linear;
        default:
            return Scoring::death;
    }
}
