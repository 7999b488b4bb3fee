#pragma once

#include <istream>

class CommandLine;

// Exit statuses of the program.
constexpr int exitAfterRun = 1;  // also after help: callers rely on 1
constexpr int exitBadInstanceFile = 2;
constexpr int exitOutputLost = 3;

// The name the program reports itself by on standard error.
constexpr const char* programName = "knapsack";

// One run on the loaded instance, configured by the process's words.
using InstanceRun = void (*)(const CommandLine& commandLine);

// Solves every instance of the input with `run`, flushing standard output after each, so that a
// finished answer is never held back; returns the process exit status. Stops after an instance
// whose output could not be written: no later one would be seen either.
int runAllInstances(std::istream& input, const CommandLine& commandLine, InstanceRun run);

// Every instance of podaci.txt solved with `run`; returns the exit status.
int solveInstances(const CommandLine& commandLine, InstanceRun run);

// The whole program: the words read once (the parameter file too), help and option problems
// answered by `answerHelp` (no instance file needed), then every instance of podaci.txt; returns
// the exit status.
int solveInstanceFile(int argc, char** argv, bool (*answerHelp)(const CommandLine&),
                      InstanceRun run);
