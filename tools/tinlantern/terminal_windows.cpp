/*
 * The same test through the Windows runtime's underscore-named descriptor functions.
 */
#include <io.h>

#include "tools/tinlantern/terminal.h"

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }
