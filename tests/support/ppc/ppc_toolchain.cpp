// Runs powerpc-linux-gnu-as/ld/gcc in a temporary folder and converts the
// linked ELF file into a DOL layout.
#include "tests/support/ppc/ppc_toolchain.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "disc/bytes.h"
#include "tests/support/temp_dir.h"

namespace tl::test::ppc {

namespace {

constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPfExecute = 1;
constexpr uint16_t kEmPpc = 20;

// Formats as 0x plus eight uppercase hex digits, e.g. 0x80003100, the form used in the linker
// script.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Single quotes keep paths with spaces as one shell word.
std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

// Everything linked lands in one text and one data segment; no headers loaded.
std::string linker_script(const Layout& layout) {
  // Without a fixed data address, the data segment starts at the next 32-byte boundary after the
  // text.
  std::string data_start = layout.data_address ? hex(layout.data_address) : "ALIGN(32)";
  // FLAGS(5) is read+execute and FLAGS(6) is read+write, so elf_to_dol_recipe sees text as
  // executable and data as not. .text.entry goes first so code placed there sits at the text
  // address. .bss shares the data segment, so it shows up as memory past that segment's file
  // bytes.
  return "ENTRY(_start)\n"
         "PHDRS { text PT_LOAD FLAGS(5); data PT_LOAD FLAGS(6); }\n"
         "SECTIONS {\n"
         "  . = " + hex(layout.text_address) + ";\n"
         "  .text : { *(.text.entry) *(.text .text.*) } :text\n"
         "  . = " + data_start + ";\n"
         "  .data : { *(.rodata .rodata.* .data .data.* .sdata .sdata.* .sdata2 .sdata2.* .got .got2) } :data\n"
         "  .bss : { *(.sbss .sbss.* .bss .bss.* COMMON) } :data\n"
         "  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }\n"
         "}\n";
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // True only when the stream opened and the write succeeded.
  return bool(out);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool run(const std::string& command, const std::string& log, std::string& error) {
  // Both outputs are appended to one log per temporary folder, so on failure the error carries the
  // output of every command run so far in that folder.
  int status = std::system((command + " >>" + shell_quoted(log) + " 2>&1").c_str());
  if (status == 0) return true;
  error = "command failed: " + command + "\n" + read_text(log);
  return false;
}

bool read_elf(const std::string& path, std::vector<uint8_t>& elf, std::string& error) {
  std::string text = read_text(path);
  // An empty output and a missing one both count as no output.
  if (text.empty()) {
    error = "no output file " + path;
    return false;
  }
  elf.assign(text.begin(), text.end());
  return true;
}

// as + ld of `source` into an ELF file's bytes.
bool assemble_elf(const std::string& source, const Layout& layout, std::vector<uint8_t>& elf, std::string& error) {
  // All intermediate files live in one temporary folder; assembling and linking stop at the first
  // failing command.
  TempDir dir;
  std::string src = dir.file("fixture.s"), obj = dir.file("fixture.o"), out = dir.file("fixture.elf");
  std::string script = dir.file("fixture.ld"), log = dir.file("log.txt");
  if (!write_text(src, source + "\n") || !write_text(script, linker_script(layout))) {
    error = "cannot write fixture sources";
    return false;
  }
  return run("powerpc-linux-gnu-as -mgekko -mregnames -o " + shell_quoted(obj) + " " + shell_quoted(src), log, error) &&
         run("powerpc-linux-gnu-ld --no-warn-rwx-segments -T " + shell_quoted(script) + " -o " + shell_quoted(out) + " " +
                 shell_quoted(obj),
             log, error) &&
         read_elf(out, elf, error);
}

}  // namespace

bool elf_to_dol_recipe(const std::vector<uint8_t>& elf, DolRecipe& recipe, std::string& error) {
  recipe = DolRecipe();
  // Checks the 52-byte ELF32 header: the magic, class 1 (32-bit), data encoding 2 (big-endian) and
  // machine 20 (PowerPC).
  if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F' || elf[4] != 1 ||
      elf[5] != 2 || gc::load_be16(&elf[18]) != kEmPpc) {
    error = "not a big-endian 32-bit PowerPC ELF file";
    return false;
  }
  // e_entry is at 24, e_phoff at 28, e_phentsize at 42 and e_phnum at 44, all big-endian.
  recipe.entry = gc::load_be32(&elf[24]);
  uint32_t phoff = gc::load_be32(&elf[28]);
  uint16_t phentsize = gc::load_be16(&elf[42]);
  uint16_t phnum = gc::load_be16(&elf[44]);
  uint64_t bss_start = UINT64_MAX, bss_end = 0;
  for (uint16_t i = 0; i < phnum; i++) {
    // Offsets are summed in 64 bits so a large phoff cannot wrap past the size check; each header
    // needs the 32 bytes read below.
    uint64_t at = uint64_t(phoff) + uint64_t(i) * phentsize;
    if (phentsize < 32 || at + 32 > elf.size()) {
      error = "program headers run past the end of the file";
      return false;
    }
    const uint8_t* ph = &elf[at];
    // Only PT_LOAD segments contribute; all other types are skipped.
    if (gc::load_be32(ph) != kPtLoad) continue;
    uint32_t offset = gc::load_be32(ph + 4), vaddr = gc::load_be32(ph + 8);
    uint32_t filesz = gc::load_be32(ph + 16), memsz = gc::load_be32(ph + 20), flags = gc::load_be32(ph + 24);
    // A segment without file bytes (only BSS) may name any offset.
    if (filesz && uint64_t(offset) + filesz > elf.size()) {
      error = "segment runs past the end of the file";
      return false;
    }
    if (filesz) {
      DolRecipeSection section;
      // Sections keep the program header order and are split by the execute flag into text and
      // data.
      section.is_text = (flags & kPfExecute) != 0;
      section.address = vaddr;
      section.data.assign(elf.begin() + offset, elf.begin() + offset + filesz);
      recipe.sections.push_back(std::move(section));
    }
    // The BSS range spans from the lowest end of file bytes to the highest end of memory over all
    // segments. E.g. a segment at 0x80004000 with 0x100 file bytes and 0x180 memory bytes gives
    // BSS at 0x80004100 with size 0x80.
    if (memsz > filesz) {
      bss_start = std::min<uint64_t>(bss_start, uint64_t(vaddr) + filesz);
      bss_end = std::max<uint64_t>(bss_end, uint64_t(vaddr) + memsz);
    }
  }
  // bss_end stays 0 when no segment has memory past its file bytes, which leaves the recipe's BSS
  // empty.
  if (bss_end) {
    recipe.bss_address = static_cast<uint32_t>(bss_start);
    recipe.bss_size = static_cast<uint32_t>(bss_end - bss_start);
  }
  // A program with only BSS yields no sections and is rejected.
  if (recipe.sections.empty()) {
    error = "no loadable contents";
    return false;
  }
  return true;
}

bool assemble_program(const std::string& source, const Layout& layout, DolRecipe& recipe, std::string& error) {
  std::vector<uint8_t> elf;
  return assemble_elf(source, layout, elf, error) && elf_to_dol_recipe(elf, recipe, error);
}

bool assemble_words(const std::string& source, uint32_t address, std::vector<uint32_t>& words,
                    std::string& error) {
  DolRecipe recipe;
  Layout layout;
  layout.text_address = address;
  if (!assemble_program(source, layout, recipe, error)) return false;
  words.clear();
  for (const DolRecipeSection& section : recipe.sections) {
    if (!section.is_text) continue;
    // Only whole big-endian words of text sections are taken; data sections are ignored.
    for (size_t i = 0; i + 4 <= section.data.size(); i += 4) words.push_back(gc::load_be32(&section.data[i]));
  }
  return true;
}

bool compile_program(const std::vector<std::string>& source_paths, const std::string& flags,
                     const Layout& layout, DolRecipe& recipe, std::string& error) {
  TempDir dir;
  std::string script = dir.file("program.ld"), out = dir.file("program.elf"), log = dir.file("log.txt");
  if (!write_text(script, linker_script(layout))) {
    error = "cannot write the linker script";
    return false;
  }
  // Caller flags come before the linker script and output, and the sources follow last.
  std::string command =
      "powerpc-linux-gnu-gcc -mcpu=750 -ffreestanding -nostdlib -fno-pie -no-pie -fno-asynchronous-unwind-tables "
      "-Wa,-mgekko -Wl,--no-warn-rwx-segments " + flags + " -T " + shell_quoted(script) + " -o " + shell_quoted(out);
  for (const std::string& path : source_paths) command += " " + shell_quoted(path);
  std::vector<uint8_t> elf;
  return run(command, log, error) && read_elf(out, elf, error) && elf_to_dol_recipe(elf, recipe, error);
}

std::vector<uint8_t> assemble_dol(const std::string& source, const Layout& layout, std::string& error) {
  DolRecipe recipe;
  if (!assemble_program(source, layout, recipe, error)) return {};
  return build_dol(recipe);
}

}  // namespace tl::test::ppc
