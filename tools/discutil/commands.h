// The discutil commands, runnable in-process: `args` is the whole command
// line including the program name (UTF-8); results go to `out`, usage, error
// and progress lines to `err`. Returns the exit code (0, 1 or 2).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

int run_discutil(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
// The same with the folder taken as the program's own (where verify looks for
// known_dumps.txt when the current folder has none).
int run_discutil(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, const std::string& program_dir);
