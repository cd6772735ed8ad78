// The dolxlate program as a function: arguments in, console text out, exit code back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "recomp/options.h"

namespace recomp {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Fills `options` from the arguments after the program name; false when
// fewer than two were given.
bool parse_options(const std::vector<std::string>& args, Options& options);

// Runs one translation. `args` are the arguments after the program name;
// progress and summary go to `out`, usage and errors to `err`.
int run_dolxlate(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace recomp
