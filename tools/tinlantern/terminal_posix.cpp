/*
 * True only when the stream's descriptor refers to a terminal.
 */
#include <unistd.h>

#include "tools/tinlantern/terminal.h"

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }
