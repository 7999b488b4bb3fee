// A whole run on any bytes: the argument words, separated by NUL bytes, up to the first two NUL
// bytes in a row, then the instance file (bytes without that pair are all instance file). With
// the clock stopped and at most three generations, every run must end with status 1 or 2, write
// nothing to standard error, and print only members whose fitness is their value recomputed from
// the instance.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/instanceFile.h"
#include "app/knapsackProblem.h"
#include "app/runAllInstances.h"
#include "app/runInstance.h"
#include "app/runOptions.h"
#include "fuzzCheck.h"
#include "params/eoParser.h"

// Every run of an input draws the same random stream.
extern "C" time_t time(time_t* out) noexcept {
    constexpr time_t fixedSecond = 1700000000;
    if (out != nullptr) *out = fixedSecond;
    return fixedSecond;
}

namespace {

struct Instance {
    std::vector<KnapsackItem> items;
    std::int32_t capacity;
};

struct RunInput {
    std::vector<std::string> words{"knapsack"};
    std::string instanceFile;
};

// Words naming a parameter file are left out: the run must not open files of the machine.
RunInput split(const std::string& bytes) {
    RunInput input;
    const std::size_t end = bytes.find(std::string(2, '\0'));
    if (end != std::string::npos) {
        std::istringstream words(bytes.substr(0, end));
        for (std::string word; std::getline(words, word, '\0');)
            if (!word.starts_with('@')) input.words.push_back(word);
    }
    input.words.push_back("-E3");
    input.instanceFile = end == std::string::npos ? bytes : bytes.substr(end + 2);
    return input;
}

std::vector<Instance> instancesIn(const std::string& text) {
    std::istringstream in(text);
    InstanceFile file(in);
    std::vector<Instance> instances;
    while (file.readNext() == InstanceFile::Status::instance)
        instances.push_back({{itemTable.begin(), itemTable.begin() + itemCount}, capacity});
    return instances;
}

// Big populations and tournaments, many instances and long runs only cost time; refused values
// end the run at once.
bool affordable(std::vector<const char*> argv, std::size_t instances) {
    eoParser parser(static_cast<unsigned>(argv.size()), argv.data(), "");
    RunParameters parameters;
    const RunOptions options = parameters.registerWith(parser);
    try {
        parameters.refuseMisreadValues();
    } catch (const std::invalid_argument&) {
        return true;
    }
    return instances <= 16 && options.populationSize <= 64 && options.tournamentSize <= 64 &&
           options.maxGenerations <= 10;
}

std::string fitnessText(const Instance& instance, const std::string& genes) {
    std::int64_t value = 0;
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < genes.size(); ++i) {
        if (genes[i] == '0') continue;
        value += instance.items[i].value;
        weight += instance.items[i].weight;
    }
    std::ostringstream text;
    text << (weight > instance.capacity ? 0.0 : static_cast<double>(value));
    return text.str();
}

// A member line: fitness, two blanks, gene count, a blank, the genes.
void checkMember(const std::string& line, const Instance& instance) {
    const std::size_t gap = line.find("  ");
    require(gap != std::string::npos, "a member line without its fitness");
    std::istringstream rest(line.substr(gap + 2));
    std::size_t count = 0;
    std::string genes;
    rest >> count >> genes;
    require(count == instance.items.size() && genes.size() == count,
            "a member whose length is not the item count");
    require(genes.find_first_not_of("01") == std::string::npos, "a gene other than 0 or 1");
    require(line.substr(0, gap) == fitnessText(instance, genes),
            "a printed fitness that is not the recomputed one");
}

bool isCountLine(const std::string& line) {
    return !line.empty() && line.size() < 10 &&
           line.find_first_not_of("0123456789") == std::string::npos;
}

// Each instance prints its initial population and then its final one, unless an exception line
// ends it first; a population is a line holding its size, then that many members.
void checkPopulations(const std::string& output, const std::vector<Instance>& instances) {
    std::istringstream lines(output);
    std::size_t instance = 0;
    int populationsOfInstance = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Exception: ")) {
            ++instance;
            populationsOfInstance = 0;
        }
        if (!isCountLine(line)) continue;
        require(instance < instances.size(), "a population beyond the last instance");
        for (unsigned long members = std::stoul(line); members > 0; --members) {
            require(static_cast<bool>(std::getline(lines, line)), "a population cut short");
            checkMember(line, instances[instance]);
        }
        if (++populationsOfInstance == 2) {
            ++instance;
            populationsOfInstance = 0;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RunInput input = split(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<char*> argv;
    for (const std::string& word : input.words) argv.push_back(const_cast<char*>(word.c_str()));
    const std::vector<Instance> instances = instancesIn(input.instanceFile);
    const int argc = static_cast<int>(argv.size());

    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* const stdOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const stdErr = std::cerr.rdbuf(err.rdbuf());
    int status = exitAfterRun;
    if (affordable({argv.begin(), argv.end()}, instances.size())) {
        const CommandLine commandLine(argc, argv.data());
        if (!answerHelpRequest(commandLine)) {
            std::istringstream file(input.instanceFile);
            status = runAllInstances(file, commandLine, runInstance);
        }
    }
    std::cout.rdbuf(stdOut);
    std::cerr.rdbuf(stdErr);

    require(status == exitAfterRun || status == exitBadInstanceFile, "an unexpected status");
    require(err.str().empty(), "output on standard error");
    checkPopulations(out.str(), instances);
    return 0;
}
