/*
 * Turns command-line words and the text of an "@" file into option texts kept by letter and by
 * name, and hands those texts to parameters. Both sources pass through readOptions, where a later
 * text replaces an earlier one under the same key. Since the constructor stores the texts first, a
 * parameter gets its value the moment addParam registers it. Missing mandatory parameters and
 * unknown options gather in one list of problems, which helpWanted tests and writeHelp prints.
 * Call helpWanted after the last addParam, because an option whose parameter is not yet registered
 * counts as unknown.
 */
#include "params/eoParser.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

// Every word after the command name; a null word reads as empty.
std::vector<std::string> optionWords(unsigned argc, const char* const argv[]) {
    std::vector<std::string> words;
    for (unsigned i = 1; argv != nullptr && i < argc; ++i) {
        words.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    return words;
}

std::string commandWord(unsigned argc, const char* const argv[]) {
    return argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
}

std::string unknownOption(const std::string& option) {
    return "Unknown parameter: " + option +
           " entered, type -h or --help to see available parameters";
}

std::runtime_error unreadableFile(const std::string& name, const std::string& why) {
    return std::runtime_error("Could not read response file: " + name + ": " + why);
}

void skipRestOfLine(std::istream& is) {
    // Extraction leaves the whitespace after a word unread, so a "#" that ends its line consumes
    // just that newline and the next line is still read.
    is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

}  // namespace

eoParser::eoParser(unsigned argc, const char* const argv[], std::string summary)
    : eoParser(argc, argv, eoParameterFile(argc, argv), std::move(summary)) {}

eoParser::eoParser(unsigned argc, const char* const argv[], const eoParameterFile& parameterFile,
                   std::string summary)
    : commandName(commandWord(argc, argv)),
      summary(std::move(summary)),
      helpFlag(false, "help", "Prints this message", 'h'),
      strictFlag(true, "stopOnUnknownParam", "Stop if unkown param entered") {
    // The registry is empty during both readings, so they only store texts; the addParam calls
    // below then apply them to the two flags. Registering the flags also keeps their own options
    // from being reported as unknown.
    readParameterFile(parameterFile);
    readCommandLine(optionWords(argc, argv));
    addParam(helpFlag, "");
    addParam(strictFlag, "");
}

// Read before the command line so that the command line overrides the file.
void eoParser::readParameterFile(const eoParameterFile& file) {
    if (!file.named()) return;
    if (!file.opened()) throw std::runtime_error("Could not open response file: " + file.name());
    std::istringstream text(file.text());
    if (!readOptions(text, parameterFileWordLimit))
        throw unreadableFile(file.name(), "a word is longer than " +
                                              std::to_string(parameterFileWordLimit) + " bytes");
    // A lone "-" ends the reading: what lies beyond it is never looked at.
    if (!text.eof()) return;
    if (file.readError() != 0) throw unreadableFile(file.name(), std::strerror(file.readError()));
    if (file.longerThanLimit())
        throw unreadableFile(file.name(), "the file is longer than " +
                                              std::to_string(parameterFileByteLimit) + " bytes");
}

void eoParser::readCommandLine(const std::vector<std::string>& words) {
    std::stringstream text;
    // One word per line, so a word beginning with "#" drops only itself and not the options after
    // it. The "@" word passes through too and is ignored, since it matches no branch of
    // readOptions.
    for (const std::string& word : words) text << word << '\n';
    readText(text);
}

void eoParser::readText(std::istream& is) { readOptions(is, 0); }

bool eoParser::readOptions(std::istream& is, std::streamsize wordLimit) {
    // Words ahead of any heading count, so a plain file needs none. After a heading word without
    // "Parser" in it, everything is skipped until a heading word that has it.
    bool inParserSection = true;
    std::string token;
    // The width makes the extraction stop one byte past the limit.
    while (is >> std::setw(wordLimit == 0 ? 0 : wordLimit + 1) >> token) {
        // With a limit of 65536 the token holds at most 65537 bytes, enough to tell that the word
        // is too long without storing all of it.
        if (wordLimit != 0 && static_cast<std::streamsize>(token.size()) > wordLimit) return false;
        if (token.starts_with("\\section{")) {
            inParserSection = token.find("Parser") != std::string::npos;
        } else if (!inParserSection) {
            continue;
        } else if (token.starts_with('#')) {
            skipRestOfLine(is);
        } else if (token == "-") {
            warn("Missing parameter");
            // Set on the flag itself, not stored as a text, so it holds even before the flag is
            // registered; addParam leaves it alone when no text for help was given.
            helpFlag.current() = true;
            return true;
        } else if (token.starts_with("--")) {
            storeLongOption(token);
        } else if (token.starts_with('-')) {
            storeShortOption(token);
        }
    }
    // Brings parameters registered before this reading up to date; those registered later get
    // their texts from addParam.
    applyAll();
    return true;
}

void eoParser::storeLongOption(const std::string& token) {
    // Only the first "=" splits: "--size=a=b" gives the name "size" the text "a=b". A bare
    // "--size" stores an empty text, which still counts as given.
    const std::size_t equals = token.find('=', 2);
    if (equals == std::string::npos) {
        byName[token.substr(2)] = "";
    } else {
        byName[token.substr(2, equals - 2)] = token.substr(equals + 1);
    }
}

// No grouping: "-ab" gives letter a the text b.
void eoParser::storeShortOption(const std::string& token) {
    // "-p=5" and "-p5" both store "5" for p, and "-p" stores an empty text. The token has at least
    // two characters here, because readOptions handles a lone "-" first.
    const bool withEquals = token.size() > 2 && token[2] == '=';
    byLetter[token[1]] = token.substr(withEquals ? 3 : 2);
}

// The letter form wins over the long form, whatever their order or source.
std::optional<std::string> eoParser::findGivenText(const eoParam& param) const {
    if (param.letter() != 0) {
        const auto byLetterEntry = byLetter.find(param.letter());
        if (byLetterEntry != byLetter.end()) return byLetterEntry->second;
    }
    const auto byNameEntry = byName.find(param.name());
    if (byNameEntry != byName.end()) return byNameEntry->second;
    return std::nullopt;
}

bool eoParser::isGiven(const eoParam& param) const { return findGivenText(param).has_value(); }

void eoParser::applyParam(eoParam& param) {
    const std::optional<std::string> given = findGivenText(param);
    if (param.mandatory() && !given) {
        problems.push_back("Required parameter: " + param.name() + " missing");
    }
    // Without a given text the parameter keeps the value it holds, be it the built-in default or
    // one set by an earlier reading.
    if (given) param.fromText(*given);
}

void eoParser::applyAll() {
    for (const auto& entry : registry) applyParam(*entry.second);
}

void eoParser::addParam(eoParam& param, const std::string& section) {
    applyParam(param);
    // Only the address is kept, so the parameter must stay alive as long as the parser may use it.
    // Parameters of one section stay in registration order.
    registry.emplace(section, &param);
}

bool eoParser::helpWanted() {
    if (strictFlag.current()) reportUnknownOptions();
    return helpFlag.current() || !problems.empty();
}

// Names first, then letters, each in key order.
void eoParser::reportUnknownOptions() {
    for (const auto& entry : byName) {
        if (!hasParamNamed(entry.first)) problems.push_back(unknownOption("--" + entry.first));
    }
    for (const auto& entry : byLetter) {
        if (!hasParamWithLetter(entry.first)) {
            problems.push_back(unknownOption(std::string("-") + entry.first));
        }
    }
}

bool eoParser::hasParamNamed(const std::string& name) const {
    return std::any_of(registry.begin(), registry.end(),
                       [&](const auto& entry) { return entry.second->name() == name; });
}

// The letter 0 means "no letter", so it never matches a given one.
bool eoParser::hasParamWithLetter(char letter) const {
    return std::any_of(registry.begin(), registry.end(), [&](const auto& entry) {
        return entry.second->letter() != 0 && entry.second->letter() == letter;
    });
}

void eoParser::forEachUnderBanner(std::ostream& os, const ParamWriter& write) const {
    // Null until the first entry, so that the section with the empty name, which sorts first, gets
    // its banner too. Equal names are adjacent in the multimap, which gives one banner per
    // section.
    const std::string* section = nullptr;
    for (const auto& [name, param] : registry) {
        if (section == nullptr || *section != name) {
            writeSectionBanner(os, name);
            section = &name;
        }
        write(*param);
    }
}

void eoParser::writeHelp(std::ostream& os) {
    // When help was asked for, the full text is written instead and the problems stay pending.
    if (!helpFlag.current() && !problems.empty()) {
        for (const std::string& problem : problems) os << problem << '\n';
        problems.clear();
        return;
    }
    os << commandName << ": " << summary << "\n\n";
    os << "Usage: " << commandName << " [Options]\n";
    os << "Options of the form \"-f[=Value]\" or \"--Name[=value]\"" << std::endl;
    os << "Where:" << std::endl;
    forEachUnderBanner(os, [&](const eoParam& param) { writeHelpEntry(os, param); });
    os << "\n@param_file \t defines a file where the parameters are stored\n";
    os << '\n';
}

// Shows the built-in default, never the value given on the command line.
void eoParser::writeHelpEntry(std::ostream& os, const eoParam& param) const {
    if (param.letter() != 0) os << '-' << param.letter() << ", ";
    os << "--" << param.name() << ":\t" << param.helpText() << '\n';
    os << std::setw(20) << (param.mandatory() ? "Required" : "Optional");
    os << ". By default: " << param.defaultText() << '\n';
}

void eoParser::writeText(std::ostream& os) const {
    forEachUnderBanner(os, [&](const eoParam& param) { writeListingLine(os, param); });
}

// A parameter that was not given becomes a comment line, so reading the listing back leaves
// it alone. The left adjustment is deliberately left on the stream.
void eoParser::writeListingLine(std::ostream& os, const eoParam& param) const {
    if (!isGiven(param)) os << "# ";
    // The option is joined into one string so that the width pads it as a whole. The " # " after
    // it makes readOptions skip the letter and help text when the listing is read back.
    os << std::left << std::setw(40) << "--" + param.name() + "=" + param.toText() << " # ";
    if (param.letter() != 0) os << '-' << param.letter() << " : ";
    os << param.helpText();
    if (param.mandatory()) os << " REQUIRED ";
    os << '\n';
}

void writeSectionBanner(std::ostream& os, const std::string& section) {
    // The line's first word begins with "#", so readOptions skips the whole banner, section name
    // included.
    os << '\n'
       << std::setw(10) << "######    " << std::setw(20) << (section.empty() ? "General" : section)
       << std::setw(10) << "    ######\n";
}

void warn(const std::string& text) { std::cout << text << '\n'; }
