// Copies an opened disc into a folder: the system area into sys/ and the file
// system into files/, with the disc's relative paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "disc/blob.h"
#include "disc/disc_image.h"

namespace gc {

// Creates or truncates `path` (UTF-8) and writes the bytes; true only if every
// byte was written and the file closed cleanly.
bool write_file(const std::string& path, const void* data, size_t length);

// True when an FST path may be created below the output folder: valid UTF-8,
// relative, no drive or stream (':'), no empty, ".", ".." or dot-only
// components under either separator, no component ending in '.' or ' ' (which
// Windows would silently strip) and no Windows device name.
bool is_safe_entry_path(std::string_view path);

// Nothing below `out_dir` is written through a symbolic link (or, on Windows,
// another reparse point) or into a file with further hard links, whatever the
// folder already holds: such a target fails like one that cannot be created.
bool extract_disc(DiscImage& disc, const std::string& out_dir, std::string& error, const ProgressFn& progress);

}  // namespace gc
