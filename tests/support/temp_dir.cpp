/*
 * Creates a uniquely named folder under the system temporary path and removes it with its contents
 * on destruction.
 */
#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <random>

#include "platform/platform.h"

namespace tl::test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // Retries until creation succeeds; a random number plus a shared atomic counter keeps concurrent
  // objects' names distinct.
  for (;;) {
    auto candidate = base / ("tl_test_" + std::to_string(rd()) + "_" + std::to_string(counter++));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
  return platform::path_to_utf8(path_) + "/" + name;
}

}  // namespace tl::test
