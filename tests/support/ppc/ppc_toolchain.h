// PowerPC fixtures from the GNU cross toolchain: guest code written in
// assembly or C, assembled and linked at the wanted addresses, and turned
// into DOL layouts. Native only (runs the toolchain as processes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dol_builder.h"

namespace tl::test::ppc {

struct Layout {
  uint32_t text_address = 0x80003100;
  // 0: the data segment follows the text, 32-byte aligned.
  uint32_t data_address = 0;
};

// Assembles Gekko assembly (".text" by default; ".data", ".bss" allowed) and
// links it at `layout`. The entry point is `_start` if defined, else the
// first text word. False with `error` on failure.
bool assemble_program(const std::string& source, const Layout& layout, DolRecipe& recipe, std::string& error);

// The words of the text segment of `source` linked at `address`.
bool assemble_words(const std::string& source, uint32_t address, std::vector<uint32_t>& words,
                    std::string& error);

// Compiles and links C (or assembly) files with powerpc-linux-gnu-gcc:
// -mcpu=750 -ffreestanding -nostdlib, plus `flags` (e.g. "-O2").
bool compile_program(const std::vector<std::string>& source_paths, const std::string& flags,
                     const Layout& layout, DolRecipe& recipe, std::string& error);

// PT_LOAD segments of a big-endian 32-bit PowerPC executable: executable
// ones become text sections, the others data sections; the memory past
// their file contents becomes the BSS range; e_entry the entry point.
bool elf_to_dol_recipe(const std::vector<uint8_t>& elf, DolRecipe& recipe, std::string& error);

// Convenience for tests: the DOL bytes of assembled `source`, empty on failure.
std::vector<uint8_t> assemble_dol(const std::string& source, const Layout& layout, std::string& error);

}  // namespace tl::test::ppc
