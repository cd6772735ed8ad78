// Reading a file inside a folder tree exactly as it was written there: no
// symbolic link (or, on Windows, reparse point) below the tree's root is
// followed, so a link planted in the tree cannot hand out a file from
// elsewhere. The game reads its extracted data this way.
#pragma once

#include <cstdio>
#include <string>
#include <system_error>

namespace platform {

// Opens `relative` ('/'-separated UTF-8 names, none empty, "." or "..")
// below the folder `root` for reading ("rb" or "r") when every folder on the
// way below `root` is a real folder and the file a regular file; `root`
// itself is taken as given. Never blocks on a FIFO or a device. Null when it
// cannot be opened, with `error` set: errc::no_such_file_or_directory when
// nothing is there, errc::too_many_symbolic_link_levels for a link on the way
// or in the file's place, errc::invalid_argument for something other than a
// folder on the way or a regular file at the end (or a bad name), else the
// system's error.
std::FILE* open_below(const std::string& root, const std::string& relative, const char* mode, std::error_code& error);

}  // namespace platform
