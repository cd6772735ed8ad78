// The fuzzers' one scratch file per process: each input is written to it and
// opened by path, as the readers only take files. Removed when the fuzzer exits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace tl::fuzz {

class ScratchFile {
 public:
  // `stem` and `extension` make the name recognisable in the temporary folder.
  ScratchFile(const std::string& stem, const std::string& extension) {
    std::random_device rd;
    path_ = (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(rd()) + extension)).string();
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

  // Replaces the file's content; false when it cannot be written.
  bool write(const uint8_t* data, size_t size) const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) return false;
    if (size) std::fwrite(data, 1, size, file);
    return std::fclose(file) == 0;
  }

 private:
  std::string path_;
};

}  // namespace tl::fuzz
