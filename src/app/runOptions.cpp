/*
 * Turns the command line into a RunOptions value and rejects values a run cannot use. One table
 * ties each field to its default, name, letter and help text; registerWith walks it to create the
 * parameters and copy what was parsed, and the error messages look names up in it. Negative whole
 * numbers are only noted during registration, so the caller must call refuseNegativeWholeNumbers
 * and then checkRunOptions before using the values.
 */
#include "app/runOptions.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "params/eoParser.h"
#include "params/eoValueParam.h"

namespace {

// T is the type of the field and of the parameter made for it, so it also decides whether
// registerWith looks for negative text, which it does for unsigned alone.
template <class T>
struct Option {
    T RunOptions::*field;
    T defaultValue;
    const char* name;
    char letter;
    const char* help;
    const char* section;
};

// The one table of options: registration, local copies, help text and checks all read it.
const auto optionTable = std::make_tuple(
    Option<unsigned>{&RunOptions::populationSize, 10, "velicina_populacije", 'P',
                     "Velicina populacije", "Populacija"},
    Option<unsigned>{&RunOptions::tournamentSize, 3, "turnirska_selekcija", 'T',
                     "Velicina turnirske selekcije", "Selekcija"},
    Option<unsigned>{&RunOptions::crossoverPoints, 2, "velicina_N", 'N', "Broj tocaka N krizanja",
                     "Krizanje"},
    Option<double>{&RunOptions::onePointRate, 0.8, "vjerojatnost_1_krizanja", 'V',
                   "Vjerojatnost 1 krizanja", "Krizanje"},
    Option<double>{&RunOptions::uniformRate, 0.2, "vjerojatnost_U_krizanja", 'U',
                   "Vjerojatnost uniformnog krizanja", "Krizanje"},
    Option<double>{&RunOptions::nPointRate, 0.4, "vjerojatnost_N_krizanja", 'K',
                   "Vjerojatnost_N_krizanja", "Krizanje"},
    Option<double>{&RunOptions::bitFlipProbability, 0.01, "vjerojatnost_bit_mutacije", 'M',
                   "Vjerojatnost jedonstavne mutacije", "Mutacija"},
    Option<double>{&RunOptions::bitMutationRate, 0.8, "vjerojatnost_pojave_bit_mutacije", 'A',
                   "Vjerojatnost pojave jedonstavne mutacije", "Mutacija"},
    Option<double>{&RunOptions::oneBitMutationRate, 0.2, "vjerojatnost_pojave_1_mutacije", 'B',
                   "Vjerojatnost pojave mutacije tocno jednog bita", "Mutacija"},
    Option<double>{&RunOptions::crossoverProbability, 0.6, "vjerojatnost_pojave_krizanja", 'C',
                   "Vjerojatnost pojave opcenitog krizanja", "Krizanje"},
    Option<double>{&RunOptions::mutationProbability, 0.2, "vjerojatnost_mutacije", 'D',
                   "Vjerojatnost pojave opcenite muatacije", "Mutacija"},
    Option<unsigned>{&RunOptions::maxGenerations, 80, "max_generacija", 'E',
                     "Veli\xE8ina max generacija", "Generacije"},
    Option<unsigned>{&RunOptions::minGenerations, 10, "min_generacija", 'F',
                     "Veli\xE8ina min generacija", "Generacije"},
    Option<unsigned>{&RunOptions::steadyGenerations, 10, "mirnoca", 'G',
                     "Broj isti nepobolj\x9A"
                     "anih generacija",
                     "Generacije"},
    Option<double>{&RunOptions::targetFitness, 1000, "dobrota", 'H',
                   "Maksimalna mogu\xE6"
                   "a dobrota",
                   "Generacije"});

// Finds the entry by comparing member pointers. The field must be in the table: with no match,
// found stays null and is dereferenced, so a new RunOptions field needs an entry before it is
// passed here.
template <class T>
const Option<T>& optionFor(T RunOptions::*field) {
    const Option<T>* found = nullptr;
    std::apply(
        [&](const auto&... option) {
            auto match = [&](const auto& candidate) {
                // The type test must be settled at compile time, because pointers to unsigned and
                // to double members cannot be compared.
                if constexpr (std::is_same_v<std::decay_t<decltype(candidate)>, Option<T>>)
                    if (candidate.field == field) found = &candidate;
            };
            (match(option), ...);
        },
        optionTable);
    return *found;
}

// Gives the option as it could be typed, for example --velicina_populacije=0.
template <class T>
std::string optionText(const RunOptions& options, T RunOptions::*field) {
    std::ostringstream os;
    os << "--" << optionFor(field).name << '=' << options.*field;
    return os.str();
}

// Not-a-number passes this test, as every comparison with it is false; the finite-sum check stops
// it later.
void requireNonNegative(const RunOptions& options, double RunOptions::*field) {
    if (options.*field < 0.0)
        throw std::invalid_argument("Invalid option " + optionText(options, field) +
                                    ": a rate cannot be negative");
}

// Rates are drawn in proportion to their sum, which must be a positive finite number.
void requirePositiveFiniteSum(const RunOptions& options,
                              std::initializer_list<double RunOptions::*> fields,
                              const char* what) {
    // The rates need not add up to 1: the defaults 0.8, 0.2 and 0.4 sum to 1.4, which gives
    // one-point crossover a share of 0.8 / 1.4, about 0.57.
    double sum = 0.0;
    std::string texts;
    for (double RunOptions::*field : fields) {
        sum += options.*field;
        texts += (texts.empty() ? "" : ", ") + optionText(options, field);
    }
    const std::string prefix = "Invalid options " + texts + ": the " + what + " rates ";
    // Catches an infinite or not-a-number rate, and also finite rates whose sum overflows, such as
    // 1e308 twice.
    if (!std::isfinite(sum)) throw std::invalid_argument(prefix + "do not sum to a finite number");
    // With negative rates already refused and the sum finite, only 0 is left to fail here, so the
    // message is exact.
    if (!(sum > 0.0)) throw std::invalid_argument(prefix + "sum to 0");
}

}  // namespace

// Only what the extraction reads as a number counts: a minus before anything else keeps the
// default like any other unreadable text.
bool isNegativeNumber(const std::string& text) {
    // "-5" and "-0" count, while "-", "-x" and "-.5" do not. The cast is needed because isdigit is
    // undefined for a negative char.
    return text.size() > 1 && text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1]));
}

RunOptions RunParameters::registerWith(eoParser& parser) {
    RunOptions options{};
    std::apply(
        [&](const auto&... option) {
            auto add = [&](const auto& entry) {
                using Value = std::decay_t<decltype(entry.defaultValue)>;
                // Allocated on its own so that its address stays the same when params grows or the
                // pointer is moved, as the parser keeps pointing at it.
                auto param = std::make_unique<eoValueParam<Value>>(entry.defaultValue, entry.name,
                                                                   entry.help, entry.letter, false);
                parser.addParam(*param, entry.section);
                if constexpr (std::is_same_v<Value, unsigned>) noteNegativeText(parser, *param);
                // Read after addParam, which is where a given value replaces the default.
                options.*entry.field = param->current();
                params.push_back(std::move(param));
            };
            (add(option), ...);
        },
        optionTable);
    return options;
}

// Keeps the first negative text in table order and does not throw, because registration runs
// before the help check and a request for help must still be answered.
void RunParameters::noteNegativeText(const eoParser& parser, const eoParam& param) {
    const std::optional<std::string> given = parser.findGivenText(param);
    if (firstNegativeOption.empty() && given && isNegativeNumber(*given))
        firstNegativeOption = "--" + param.name() + "=" + *given;
}

void RunParameters::refuseNegativeWholeNumbers() const {
    if (!firstNegativeOption.empty())
        throw std::invalid_argument("Invalid option " + firstNegativeOption +
                                    ": the value cannot be negative");
}

// Negative rates are refused before the sums are taken, since a sum can hide one: -0.2, 0.8 and
// 0.4 still total 1. A single rate may be 0 as long as another in its group is positive.
void checkRunOptions(const RunOptions& options) {
    if (options.populationSize == 0)
        throw std::invalid_argument("Invalid option " +
                                    optionText(options, &RunOptions::populationSize) +
                                    ": the population needs at least one member");
    const auto crossoverRates = {&RunOptions::onePointRate, &RunOptions::uniformRate,
                                 &RunOptions::nPointRate};
    const auto mutationRates = {&RunOptions::bitMutationRate, &RunOptions::oneBitMutationRate};
    for (auto field : crossoverRates) requireNonNegative(options, field);
    for (auto field : mutationRates) requireNonNegative(options, field);
    requirePositiveFiniteSum(options, crossoverRates, "crossover");
    requirePositiveFiniteSum(options, mutationRates, "mutation");
}

// A runtime_error, unlike the invalid_argument of the checks above: the value is valid, but this
// machine's memory cannot hold it.
void refusePopulationTooLarge(const RunOptions& options) {
    throw std::runtime_error("Invalid option " + optionText(options, &RunOptions::populationSize) +
                             ": not enough memory for the population");
}
