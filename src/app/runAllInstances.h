#pragma once

#include <istream>

// Exit statuses of the program.
constexpr int exitAfterRun = 1;  // also after help: callers rely on 1
constexpr int exitBadInstanceFile = 2;
constexpr int exitOutputLost = 3;

// The name the program reports itself by on standard error.
constexpr const char* programName = "knapsack";

// One run on the loaded instance, from the process's command line.
using InstanceRun = void (*)(int argc, char** argv);

// Solves every instance of the input with `run`; returns the process exit status. Stops
// after an instance whose output could not be written: no later one would be seen either.
int runAllInstances(std::istream& input, int argc, char** argv, InstanceRun run);

// The whole program: help and option problems first (answered by `answerHelp`, no instance file
// needed), then every instance of podaci.txt; returns the exit status.
int solveInstanceFile(int argc, char** argv, bool (*answerHelp)(int, char**), InstanceRun run);
