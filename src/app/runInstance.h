#pragma once

#include <functional>

#include "app/runOptions.h"

class CommandLine;
class eoParser;

// Configures one genetic algorithm from the command line, runs it on the loaded instance and
// prints the initial population, the rate tables, one line per generation and the final population.
void runInstance(const CommandLine& commandLine);

// Parses the command line (and its parameter file) as every run will. When help is wanted or an
// option is unknown, writes the help or the problems exactly as a run would and returns true;
// anything else that is wrong is left to every run to report.
bool answerHelpRequest(const CommandLine& commandLine);

// Registers the options of a program beside this one, after the fifteen, with the same parser.
using RegisterMoreOptions = std::function<void(eoParser&)>;

// answerHelpRequest for a program with options of its own.
bool answerHelpRequestWith(const CommandLine& commandLine, const RegisterMoreOptions& registerMore);

// A run's reading of its options: the fifteen, then registerMore's. Ends the process after the
// help when it is wanted; throws std::invalid_argument for a value no component can work with.
// `program` names the program when that help cannot be written.
RunOptions readRunOptions(eoParser& parser, RunParameters& parameters,
                          const RegisterMoreOptions& registerMore, const char* program);
