// Starting corpora for the fuzzers. Each seeds/*.cpp registers a writer with
// TL_FUZZ_SEEDS(fuzzer_name) { ... add(name, bytes) ... }; fuzz_seeds <dir>
// writes every seed to <dir>/<fuzzer_name>/<name>.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl::fuzz {

using AddSeed = std::function<void(const std::string& name, const std::vector<uint8_t>& bytes)>;
using SeedWriter = void (*)(const AddSeed& add);

struct SeedRegistration {
  SeedRegistration(const char* fuzzer, SeedWriter writer);
};

}  // namespace tl::fuzz

#define TL_FUZZ_SEEDS_CAT2(a, b) a##b
#define TL_FUZZ_SEEDS_CAT(a, b) TL_FUZZ_SEEDS_CAT2(a, b)
#define TL_FUZZ_SEEDS(fuzzer)                                                                  \
  static void TL_FUZZ_SEEDS_CAT(seeds_, fuzzer)(const tl::fuzz::AddSeed& add);                 \
  static tl::fuzz::SeedRegistration TL_FUZZ_SEEDS_CAT(seed_registration_, fuzzer)(#fuzzer,     \
                                                        &TL_FUZZ_SEEDS_CAT(seeds_, fuzzer));   \
  static void TL_FUZZ_SEEDS_CAT(seeds_, fuzzer)([[maybe_unused]] const tl::fuzz::AddSeed& add)
