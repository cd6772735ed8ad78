/*
 * Writes the seed corpora to disk. Each SeedRegistration adds a fuzzer name and its writer to one
 * registry, and main then walks that registry. For each entry it creates a folder under the given
 * root and hands the writer a callback that saves every added seed as a file there.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "fuzz/seeds/seeds.h"

namespace tl::fuzz {
namespace {

// A function-local static exists before its first use, so registrations made from other files'
// static constructors find it whatever the initialization order.
std::vector<std::pair<std::string, SeedWriter>>& registry() {
  static std::vector<std::pair<std::string, SeedWriter>> writers;
  return writers;
}

}  // namespace

SeedRegistration::SeedRegistration(const char* fuzzer, SeedWriter writer) { registry().emplace_back(fuzzer, writer); }

}  // namespace tl::fuzz

int main(int argc, char** argv) {
  // Exactly one argument, the corpus root, is accepted; anything else exits with status 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus_root>\n");
    return 2;
  }
  std::filesystem::path root(argv[1]);
  for (const auto& registration : tl::fuzz::registry()) {
    const std::string& fuzzer = registration.first;  // a plain name: clang 14 cannot capture bindings
    const tl::fuzz::SeedWriter writer = registration.second;
    std::filesystem::create_directories(root / fuzzer);
    // Each seed replaces any file of the same name, and write failures are not reported.
    writer([&](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::ofstream out(root / fuzzer / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
  }
  return 0;
}
