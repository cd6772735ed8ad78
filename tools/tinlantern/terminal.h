// Whether a stream goes to a terminal (a progress bar) or elsewhere (plain
// lines for logs and pipes).
#pragma once

#include <cstdio>

bool is_terminal(std::FILE* stream);
