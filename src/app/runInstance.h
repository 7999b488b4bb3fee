#pragma once

class CommandLine;

// Configures one genetic algorithm from the command line, runs it on the loaded instance and
// prints the initial population, the rate tables, one line per generation and the final population.
void runInstance(const CommandLine& commandLine);

// Parses the command line (and its parameter file) as every run will. When help is wanted or an
// option is unknown, writes the help or the problems exactly as a run would and returns true;
// anything else that is wrong is left to every run to report.
bool answerHelpRequest(const CommandLine& commandLine);
