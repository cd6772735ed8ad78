// A folder tree read back whole, to compare what two extractions wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tl::test {

// Every file and folder below `root` by relative UTF-8 path with '/':
// files with their bytes, folders with a trailing '/' and no bytes.
std::map<std::string, std::vector<uint8_t>> read_tree(const std::filesystem::path& root);

}  // namespace tl::test
