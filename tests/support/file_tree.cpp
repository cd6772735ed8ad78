/*
 * Walks every entry below a root recursively into a sorted map, so two extraction results can be
 * compared with one equality check.
 */
#include "tests/support/file_tree.h"

#include <algorithm>

#include "platform/platform.h"

namespace tl::test {

std::map<std::string, std::vector<uint8_t>> read_tree(const std::filesystem::path& root) {
  std::map<std::string, std::vector<uint8_t>> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = platform::path_to_utf8(std::filesystem::relative(entry.path(), root));
    // Backslashes become '/' so Windows and POSIX runs give the same keys.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (entry.is_directory()) {
      tree[relative + "/"];
    } else {
      tree[relative] = platform::read_whole_file(platform::path_to_utf8(entry.path()));
    }
  }
  return tree;
}

}  // namespace tl::test
