// The program's own environment, which the programs it starts inherit.
#pragma once

#include <string>

namespace platform {

// Sets the environment variable `name` (UTF-8) to `value` for this program
// and every program it starts from now on. False when the system refuses
// (a name with "=" or a NUL byte, no memory).
//
// getenv in another thread is not locked against it. On glibc a change of a
// variable that exists replaces one pointer and keeps the earlier text, and
// the first variable a program adds goes into a fresh copy of the table,
// leaving the old one as it was: a reader meanwhile sees the old or the new
// value. Adding more variables later can free a table a reader still walks,
// so a program with threads adds at most one. Windows locks the block.
bool set_environment_variable(const std::string& name, const std::string& value);

}  // namespace platform
