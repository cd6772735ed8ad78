// The program's own environment, which the programs it starts inherit.
#pragma once

#include <string>

namespace platform {

// Sets the environment variable `name` (UTF-8) to `value` for this program
// and every program it starts from now on. False when the system refuses
// (a name with "=" or a NUL byte, no memory).
//
// Other threads may read the environment meanwhile (getenv is not locked
// against it): set a variable once and afterwards only change its value. On
// glibc that adds one entry to a fresh copy of the table and later replaces
// a pointer in it, keeping every earlier text, so a reader sees the old or
// the new value; on Windows the system locks the environment block.
bool set_environment_variable(const std::string& name, const std::string& value);

}  // namespace platform
