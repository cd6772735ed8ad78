// A stream over a descriptor opened with O_NONBLOCK that must name a regular
// file: the POSIX openers' common last step.
#pragma once

#include <cstdio>
#include <system_error>

namespace platform {

// A stream in `mode` over `fd`, with O_NONBLOCK cleared, when `fd` is a
// regular file; otherwise null with `error` set (invalid_argument for
// anything else but a regular file) and `fd` closed.
std::FILE* regular_stream(int fd, const char* mode, std::error_code& error);

}  // namespace platform
