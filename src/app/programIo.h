#pragma once

#include <fstream>
#include <string>

// Opens an instance file for reading. Returns 0, or the reason it cannot be read as an errno value;
// a directory opens like an empty file, so it is refused with EISDIR.
int openInstanceFile(const std::string& name, std::ifstream& input);

// Flushes standard output. When anything written to it was lost, standard error is the only place
// left to say so: `<program>: cannot write the output: <reason>`, and `lostStatus` is returned
// instead of `status`.
int confirmOutput(int status, const char* program, int lostStatus);
