// Shared fixtures of the recompiler tests: guest programs assembled at known
// addresses, parsed as DOLs, analysed and emitted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/dol.h"
#include "recomp/analysis.h"
#include "recomp/emit.h"
#include "recomp/emitter.h"
#include "tests/support/dol_builder.h"
#include "tests/support/ppc/ppc_toolchain.h"

namespace recomp_test {

// The parsed DOL of assembled `source`; fails the test on a toolchain error.
inline gc::DolImage assemble_image(const std::string& source, tl::test::ppc::Layout layout = {}) {
  // Uses EXPECT rather than ASSERT so the function can return a value. On a toolchain or parse
  // error the test is marked failed and goes on with the image as it stands.
  std::string error;
  std::vector<uint8_t> bytes = tl::test::ppc::assemble_dol(source, layout, error);
  EXPECT_FALSE(bytes.empty()) << error;
  gc::DolImage dol;
  EXPECT_TRUE(gc::parse_dol(bytes, dol, error)) << error;
  return dol;
}

// Builds DOL bytes from a hand-made recipe, for layouts that assembly alone does not give.
inline gc::DolImage image_from_recipe(const tl::test::DolRecipe& recipe) {
  std::string error;
  gc::DolImage dol;
  EXPECT_TRUE(gc::parse_dol(tl::test::build_dol(recipe), dol, error)) << error;
  return dol;
}

// The default address is the text address that the other tests assume for _start.
inline std::vector<uint32_t> assemble_words(const std::string& source, uint32_t address = 0x80003100) {
  std::vector<uint32_t> words;
  std::string error;
  EXPECT_TRUE(tl::test::ppc::assemble_words(source, address, words, error)) << error;
  return words;
}

// The report is copied out only when a pointer is given. The map path and data_scan are passed to
// analyze_program as given.
inline recomp::Analysis analyze(const gc::DolImage& dol, std::string* report = nullptr, const std::string& map = "",
                                bool data_scan = true) {
  std::string text;
  recomp::Analysis analysis = recomp::analyze_program(dol, map, data_scan, text);
  if (report) *report = text;
  return analysis;
}

// A linear search that returns nullptr when no function starts at that address.
inline const recomp::FunctionInfo* find_function(const recomp::Analysis& analysis, uint32_t start) {
  for (const recomp::FunctionInfo& f : analysis.functions)
    if (f.start == start) return &f;
  return nullptr;
}

// Text of the function at `start`.
inline std::string emit_at(const gc::DolImage& dol, const recomp::Analysis& analysis, uint32_t start,
                           recomp::RecompStats& stats, bool comments = true) {
  // A missing function fails the test and yields empty text instead of dereferencing null.
  const recomp::FunctionInfo* f = find_function(analysis, start);
  EXPECT_NE(f, nullptr) << std::hex << start;
  if (!f) return "";
  recomp::FunctionEmitter emitter(dol, analysis, *f, stats);
  return recomp::emit_function(emitter, comments);
}

// Returns the starts in the order of analysis.functions.
inline std::vector<uint32_t> starts_of(const recomp::Analysis& analysis) {
  std::vector<uint32_t> starts;
  for (const recomp::FunctionInfo& f : analysis.functions) starts.push_back(f.start);
  return starts;
}

}  // namespace recomp_test
