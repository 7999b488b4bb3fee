#pragma once

#include <istream>

class CommandLine;

// Exit statuses of the program.
constexpr int exitAfterRun = 1;  // also after help: callers rely on 1
constexpr int exitBadInstanceFile = 2;
constexpr int exitOutputLost = 3;

// The name the program reports itself by on standard error.
constexpr const char* programName = "knapsack";

// Solves every instance of the input with runInstance, flushing standard output after each, so
// that a finished answer is never held back; returns the process exit status. Stops after an
// instance whose output could not be written: no later one would be seen either.
int runAllInstances(std::istream& input, const CommandLine& commandLine);
