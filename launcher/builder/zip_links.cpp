/*
 * Decides whether an entry is a Unix symbolic link and turns its target text into a path inside
 * the archive. It refuses targets that are absolute or hold a drive, backslash or NUL, and any
 * that climb above the top.
 */
#include "launcher/builder/zip_links.h"

#include <vector>

#include "launcher/builder/zip_internal.h"

namespace builder::zip_detail {

bool is_link(const ZipEntry& entry) {
  const std::optional<uint32_t> mode = unix_mode(entry);
  return mode && (*mode & kModeTypeMask) == kModeLink;
}

std::optional<std::string> link_target_name(const std::string& link_name, const std::string& target) {
  if (target.empty() || target.front() == '/' || target.find_first_of(":\\") != std::string::npos ||
      target.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  // Folds one path into `parts`: ".." drops the last part, and empty and "." parts are skipped.
  // Without last_is_name the final part (the link's own name) is left out, so `parts` starts as
  // the link's folder. Example: link "bin/cc" with target "../lib/x" gives "lib/x".
  auto walk = [&](const std::string& path, bool last_is_name) {
    size_t start = 0;
    for (;;) {
      const size_t slash = path.find('/', start);
      if (slash == std::string::npos && !last_is_name) return true;  // the link's own name
      const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (part == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      if (slash == std::string::npos) return true;
      start = slash + 1;
    }
  };
  if (!walk(link_name, false) || !walk(target, true) || parts.empty()) return std::nullopt;
  std::string name;
  for (const std::string& part : parts) name += (name.empty() ? "" : "/") + part;
  return name;
}

}  // namespace builder::zip_detail
