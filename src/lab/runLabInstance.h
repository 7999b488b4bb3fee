#pragma once

class CommandLine;

// The program's run with a choice of constraint handling, elitism and start. With none of the
// lab's options given it prints what the program prints; with any, also the answer line.
void runLabInstance(const CommandLine& commandLine);

// The program's answer to help and option problems, with the lab's options listed too.
bool answerLabHelpRequest(const CommandLine& commandLine);

// The name the lab reports itself by on standard error.
constexpr const char* labProgramName = "knapsack-lab";
