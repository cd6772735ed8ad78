// Paths as the system takes them and as people read them. On POSIX a path
// is bytes and is opened as given, whether or not it is UTF-8 (a Latin-1
// file name is still a file); Windows takes UTF-16, so there a path must be
// valid UTF-8 to be converted. Wherever a path is shown, bytes that are not
// UTF-8 are written as \xNN, so a message never carries broken text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the system can be handed `path` as it is: no zero byte, not
// empty, and on Windows valid UTF-8.
bool is_openable_path(std::string_view path);

// `path` for a message: valid UTF-8 unchanged, every other byte and every
// control character (below 0x20, and 0x7F) as \xNN with two hex digits.
std::string display_path(std::string_view path);

}  // namespace platform
