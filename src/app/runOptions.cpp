/*
 * Turns the command line's texts into checked run options, with one table describing each option.
 * RunParameters::registerWith walks the table, hands a parameter per row to the parser, copies its
 * value into RunOptions and notes the first text that was misread. Nothing is refused at that
 * point: refuseMisreadValues throws for the noted text, and checkRunOptions then judges the
 * numbers themselves. Call them in that order, since a misread text may have left an acceptable
 * number behind.
 */
#include "app/runOptions.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "params/eoParser.h"
#include "params/eoValueParam.h"

namespace {

// One row of the table. The member pointer ties the row to its place in RunOptions, and T decides
// both the parameter's type and which misreading specialisation examines the text.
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

// Finds a row by comparing member pointers. The result refers into the table itself, so it stays
// valid after the call.
template <class T>
const Option<T>& optionFor(T RunOptions::*field) {
    const Option<T>* found = nullptr;
    std::apply(
        [&](const auto&... option) {
            auto match = [&](const auto& candidate) {
                // Rows of another type must be skipped at compile time, since an unsigned member
                // pointer cannot be compared with a double one.
                if constexpr (std::is_same_v<std::decay_t<decltype(candidate)>, Option<T>>)
                    if (candidate.field == field) found = &candidate;
            };
            (match(option), ...);
        },
        optionTable);
    // The field must have a row in the table; otherwise `found` is still null here.
    return *found;
}

// Shows the stored number under the option's long name, not the text the user typed: a population
// of 0 gives "--velicina_populacije=0".
template <class T>
std::string optionText(const RunOptions& options, T RunOptions::*field) {
    std::ostringstream os;
    os << "--" << optionFor(field).name << '=' << options.*field;
    return os.str();
}

// A NaN passes this comparison; requirePositiveFiniteSum catches it, as it makes the sum NaN.
void requireNonNegative(const RunOptions& options, double RunOptions::*field) {
    if (options.*field < 0.0)
        throw std::invalid_argument("Invalid option " + optionText(options, field) +
                                    ": a rate cannot be negative");
}

// Rates are drawn in proportion to their sum, which must be a positive finite number.
void requirePositiveFiniteSum(const RunOptions& options,
                              std::initializer_list<double RunOptions::*> fields,
                              const char* what) {
    // The default crossover rates give 0.8 + 0.2 + 0.4 = 1.4: the sum need not be 1.
    double sum = 0.0;
    std::string texts;
    for (double RunOptions::*field : fields) {
        sum += options.*field;
        texts += (texts.empty() ? "" : ", ") + optionText(options, field);
    }
    const std::string prefix = "Invalid options " + texts + ": the " + what + " rates ";
    // Tested before the sign because infinity is greater than 0. Finite rates can fail here too:
    // 1e308 twice overflows to infinity.
    if (!std::isfinite(sum)) throw std::invalid_argument(prefix + "do not sum to a finite number");
    // The rates have passed requireNonNegative by now, so a sum that is not positive means that
    // all of them are 0.
    if (!(sum > 0.0)) throw std::invalid_argument(prefix + "sum to 0");
}

// Extraction reads none of these words; each names a value no rate or limit can take.
bool namesNonFiniteNumber(const std::string& text) {
    std::string word;
    for (char c : text) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Text of blanks alone finds no position, which erases the whole word and makes the answer
    // false. Otherwise blanks and then one sign go, so " -Inf" is compared as "inf".
    word.erase(0, word.find_first_not_of(" \t\n\v\f\r"));
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.erase(0, 1);
    return word == "inf" || word == "infinity" || word == "nan";
}

// Whether the extraction took a number and left nothing but blanks after it.
bool readWhole(std::istringstream& is) { return !is.fail() && (is >> std::ws).eof(); }

}  // namespace

// Only what the extraction reads as a number counts: a minus before anything else keeps the
// default like any other unreadable text.
bool isNegativeNumber(const std::string& text) {
    // "-5" counts as negative, while "-x" and a lone "-" do not.
    return text.size() > 1 && text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1]));
}

template <>
std::optional<std::string> misreading<unsigned>(const std::string& text, OptionReading reading) {
    // Has to come before the extraction, which accepts a minus for an unsigned type and wraps the
    // value round to a huge one instead of failing.
    if (isNegativeNumber(text)) return "the value cannot be negative";
    std::istringstream is(text);
    unsigned value = 0;
    is >> value;
    // A number beyond the type fails with the largest value, text that is no number with 0.
    if (is.fail() && value == std::numeric_limits<unsigned>::max())
        return "the value is larger than " + std::to_string(value);
    // "2.5" extracts 2 and leaves ".5", which is refused only under this reading. Under the other
    // one the 2 stands, and text without a number is no misreading either.
    if (reading == OptionReading::whole && !readWhole(is)) return "the value is not a whole number";
    return std::nullopt;
}

template <>
std::optional<std::string> misreading<double>(const std::string& text, OptionReading reading) {
    if (namesNonFiniteNumber(text)) return "the value is not a finite number";
    std::istringstream is(text);
    double value = 0;
    is >> value;
    // "1e999" fails but leaves a huge value, whereas text that is no number leaves 0 and is judged
    // by the next test.
    if (is.fail() && value != 0) return "the number lies outside the range of a double";
    if (reading == OptionReading::whole && !readWhole(is)) return "the value is not a number";
    return std::nullopt;
}

RunOptions RunParameters::registerWith(eoParser& parser) {
    RunOptions options{};
    std::apply(
        [&](const auto&... option) {
            auto add = [&](const auto& entry) {
                using Value = std::decay_t<decltype(entry.defaultValue)>;
                auto param = std::make_unique<eoValueParam<Value>>(entry.defaultValue, entry.name,
                                                                   entry.help, entry.letter, false);
                // The parser must have the parameter before its text is looked up and its value
                // copied; the copy in `options` does not follow later changes to the parameter.
                parser.addParam(*param, entry.section);
                noteMisreading<Value>(parser, *param);
                options.*entry.field = param->current();
                // The parser was given a reference, so ownership goes to this object. Moving the
                // pointer leaves the parameter at the same address.
                params.push_back(std::move(param));
            };
            (add(option), ...);
        },
        optionTable);
    return options;
}

template <class T>
void RunParameters::noteMisreading(const eoParser& parser, const eoParam& param) {
    // An option that was not given has no text to misread and keeps its default. Of several
    // misread options the first in table order is reported, for example "Invalid option
    // --turnirska_selekcija=-3: the value cannot be negative".
    const std::optional<std::string> given = parser.findGivenText(param);
    if (!firstMisreading.empty() || !given) return;
    if (const std::optional<std::string> why = misreading<T>(*given, reading))
        firstMisreading = "Invalid option --" + param.name() + "=" + *given + ": " + *why;
}

// Kept apart from registration so that a request for help is answered even when some value was
// misread.
void RunParameters::refuseMisreadValues() const {
    if (!firstMisreading.empty()) throw std::invalid_argument(firstMisreading);
}

void checkRunOptions(const RunOptions& options) {
    if (options.populationSize == 0)
        throw std::invalid_argument("Invalid option " +
                                    optionText(options, &RunOptions::populationSize) +
                                    ": the population needs at least one member");
    if (options.tournamentSize > largestTournament)
        throw std::invalid_argument(
            "Invalid option " + optionText(options, &RunOptions::tournamentSize) +
            ": a tournament has at most " + std::to_string(largestTournament) + " contestants");
    const auto crossoverRates = {&RunOptions::onePointRate, &RunOptions::uniformRate,
                                 &RunOptions::nPointRate};
    const auto mutationRates = {&RunOptions::bitMutationRate, &RunOptions::oneBitMutationRate};
    // Signs are checked one by one before the sums, because rates of -1 and 2 would still add up
    // to a positive number.
    for (auto field : crossoverRates) requireNonNegative(options, field);
    for (auto field : mutationRates) requireNonNegative(options, field);
    requirePositiveFiniteSum(options, crossoverRates, "crossover");
    requirePositiveFiniteSum(options, mutationRates, "mutation");
}

// Never returns normally. The exception is a std::exception, so when it leaves a run,
// runAllInstances prints it and continues with the next instance.
void refusePopulationTooLarge(const RunOptions& options) {
    throw std::runtime_error("Invalid option " + optionText(options, &RunOptions::populationSize) +
                             ": not enough memory for the population");
}
