#pragma once

// Configures one genetic algorithm from the command line, runs it on the loaded instance and
// prints the initial population, the rate tables, one line per generation and the final population.
void runInstance(int argc, char** argv);
