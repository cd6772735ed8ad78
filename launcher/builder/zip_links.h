// Symbolic links in zip archives made on Unix (as in "clang++ -> clang"): an
// entry whose target resolves to a file of the same archive is unpacked as a
// copy of that file; any other link stays a plain file holding its target
// text. No link is ever created.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "launcher/builder/zip.h"

namespace builder::zip_detail {

// Longest link text read to resolve it; a longer one stays plain.
constexpr uint64_t kLongestLinkText = 4096;

// An entry made on Unix whose mode says symbolic link.
bool is_link(const ZipEntry& entry);

// The output name that the link at output name `link_name` with target
// `target` points to, resolved against the link's folder: none when the
// target is absolute, has a drive or backslash, or climbs above the top.
std::optional<std::string> link_target_name(const std::string& link_name, const std::string& target);

}  // namespace builder::zip_detail
