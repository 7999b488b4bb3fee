#pragma once

#include <istream>

// Exit statuses of the program.
constexpr int exitAfterRun = 1;  // also after help: callers rely on 1
constexpr int exitBadInstanceFile = 2;

// Solves every instance of the input with runInstance; returns the process exit status.
int runAllInstances(std::istream& input, int argc, char** argv);
