// The discutil commands, runnable in-process: `args` is the whole command
// line including the program name (UTF-8); results go to `out`, usage, error
// and progress lines to `err`. Returns the exit code (0, 1 or 2).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

int run_discutil(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
