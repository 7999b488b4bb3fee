#pragma once

#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/eoObject.h"
#include "core/eoPersistent.h"
#include "params/eoParam.h"
#include "params/eoParameterFile.h"
#include "params/eoParameterLoader.h"
#include "params/eoValueParam.h"

// Collects the raw option texts of the command line and of one "@" parameter file, then hands
// them to parameters as they are registered. Registered parameters stay owned by the caller.
class eoParser : public eoParameterLoader, public eoObject, public eoPersistent {
  public:
    // A parameter file is read word by word; a longer word is refused instead of filling memory.
    static constexpr std::streamsize parameterFileWordLimit = 64 * 1024;
    // And no more than this is read of it, so an endless source (a device, a pipe) ends too.
    static constexpr std::streamsize parameterFileByteLimit = eoParameterFile::byteLimit;

    // Takes main's arguments as they are; argc of 0 or a null argv gives an empty command name.
    // Reads the parameter file they name.
    eoParser(unsigned argc, const char* const argv[], std::string summary = "");
    // Takes the parameter file as already read from the same arguments, so that parsers built
    // one after another all get its words.
    eoParser(unsigned argc, const char* const argv[], const eoParameterFile& parameterFile,
             std::string summary = "");

    // The registry points at this parser's own flags, so a copy would point at the original's.
    eoParser(const eoParser&) = delete;
    eoParser& operator=(const eoParser&) = delete;

    void addParam(eoParam& param, const std::string& section) override;
    bool isGiven(const eoParam& param) const override;
    // The text given for the parameter, as typed: the letter form wins over the long name.
    std::optional<std::string> findGivenText(const eoParam& param) const;

    std::string typeName() const override { return "Parser"; }

    // The parameter listing, written so that readText accepts it back as a parameter file.
    void writeText(std::ostream& os) const override;
    void readText(std::istream& is) override;

    // Records unknown options as problems on every call, so a second call repeats them.
    bool helpWanted();
    // Writes only the pending problems (and forgets them) unless help was asked for.
    void writeHelp(std::ostream& os);

  private:
    using ParamWriter = std::function<void(const eoParam&)>;

    struct ByteOrder {
        bool operator()(char a, char b) const {
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        }
    };

    void readParameterFile(const eoParameterFile& file);
    void readCommandLine(const std::vector<std::string>& words);
    // False when a word longer than `wordLimit` (0: no bound) ended the reading.
    bool readOptions(std::istream& is, std::streamsize wordLimit);
    void storeLongOption(const std::string& token);
    void storeShortOption(const std::string& token);

    void applyParam(eoParam& param);
    void applyAll();

    void reportUnknownOptions();
    bool hasParamNamed(const std::string& name) const;
    bool hasParamWithLetter(char letter) const;

    void forEachUnderBanner(std::ostream& os, const ParamWriter& write) const;
    void writeHelpEntry(std::ostream& os, const eoParam& param) const;
    void writeListingLine(std::ostream& os, const eoParam& param) const;

    std::multimap<std::string, eoParam*> registry;
    std::string commandName;
    std::string summary;
    std::map<char, std::string, ByteOrder> byLetter;
    std::map<std::string, std::string> byName;
    eoValueParam<bool> helpFlag;
    eoValueParam<bool> strictFlag;
    std::vector<std::string> problems;
};

// One section heading of the help text and of the listing; the empty name is the general section.
void writeSectionBanner(std::ostream& os, const std::string& section);

// A warning line on standard output.
void warn(const std::string& text);
