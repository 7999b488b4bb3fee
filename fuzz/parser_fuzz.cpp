// Any bytes as command-line words (split at zero bytes), as a parameter file's text, and as a
// parameter file read from disk, through the bounds a file gets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "params/eoParser.h"
#include "params/eoValueParam.h"

namespace {

// Words that would name a parameter file are left out: opening files is not the reader's part.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words{"knapsack"};
    std::string word;
    std::istringstream in(text);
    while (std::getline(in, word, '\0'))
        if (!word.starts_with('@')) words.push_back(word);
    return words;
}

// A file of this process's own, rewritten for every input and removed at exit.
struct ScratchParameterFile {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("parser_fuzz." + std::to_string(getpid()) + ".param");
    ~ScratchParameterFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

void readAsParameterFile(const std::string& text) {
    static const ScratchParameterFile file;
    std::ofstream(file.path, std::ios::binary | std::ios::trunc) << text;
    std::string fileWord = "@";
    fileWord += file.path.string();
    const char* argv[] = {"knapsack", fileWord.c_str()};
    try {
        eoParser parser(2, argv, "");
    } catch (const std::runtime_error&) {
        // A word past the bound: refused with its reason, as it must be.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::cout.setstate(std::ios::badbit);  // the lone "-" warns on standard output
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = wordsOf(text);
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());

    eoParser parser(static_cast<unsigned>(argv.size()), argv.data(), "");
    eoValueParam<unsigned> count(10, "count", "A count", 'c');
    eoValueParam<double> rate(0.5, "rate", "A rate", 'r', true);
    eoValueParam<bool> flag(false, "flag", "A flag");
    eoValueParam<std::pair<double, double>> pair({1.0, 2.0}, "pair");
    parser.addParam(count, "Numbers");
    parser.addParam(rate, "Numbers");
    parser.addParam(flag, "");
    parser.addParam(pair, "Pairs");

    std::istringstream file(text);
    parser.readText(file);
    std::ostringstream out;
    parser.helpWanted();
    parser.writeHelp(out);
    parser.writeText(out);
    std::istringstream listing(out.str());
    parser.readText(listing);
    readAsParameterFile(text);
    return 0;
}
