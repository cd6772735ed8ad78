// Assembles, translates, compiles and runs case tables (see translated_cases.h).
#include "tests/runtime/support/translated_cases.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/wait.h>

#include "disc/dol.h"
#include "recomp/analysis.h"
#include "recomp/options.h"
#include "recomp/output.h"
#include "tests/support/dol_builder.h"
#include "tests/support/ppc/ppc_toolchain.h"
#include "tests/support/temp_dir.h"

namespace rt_test {

namespace {

constexpr uint32_t kTextAddress = 0x80003100;
// A case's code plus its added blr must fit in 256 bytes (63 instructions and the blr), or the
// next case's .org would have to move backwards.
constexpr uint32_t kCaseStride = 0x100;  // bytes reserved for each case's code

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

// Adds single quotes with no escaping, so the text must hold no single quote or the shell command
// built from it splits.
std::string shell_quote(const std::string& text) { return "'" + text + "'"; }

// Writes a C++ unsigned 64-bit literal for the generated harness; for example, 255 becomes
// 0xFFull.
std::string hex64(uint64_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llXull", static_cast<unsigned long long>(v));
  return buffer;
}

// ---- State items ------------------------------------------------------------

enum class Kind { Integer, Double };

// One state item names where a value lives in the translated program's state and gives harness C++
// to read and write it, plus the value a table gave it. bits masks integer values, so r3=-2
// becomes 0xFFFFFFFE.
struct Item {
  std::string name;
  Kind kind = Kind::Integer;
  unsigned bits = 32;
  std::string get;                  // C++ expression of the current value
  std::string set;                  // C++ statement with "$" for the value
  uint64_t integer = 0;             // parsed value (Integer)
  double real = 0;                  // parsed value (Double)
};

// Parses a decimal index from `from` to the end of the text. Any trailing character or a value at
// or above limit fails, so r32 and gqr8 are rejected, and a bare prefix such as cr fails because
// nothing follows.
bool parse_index(const std::string& text, size_t from, unsigned limit, unsigned& n) {
  if (from >= text.size()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str() + from, &end, 10);
  if (*end != '\0' || v >= limit) return false;
  n = unsigned(v);
  return true;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Fills the accessors of item `name`; false for an unknown name.
bool describe(const std::string& name, Item& item) {
  item.name = name;
  unsigned n = 0;
  // Sets up a plain lvalue item, whose setter assigns the value to the same expression the getter
  // reads.
  auto reg = [&](const char* get, Kind kind, unsigned bits) {
    item.get = get;
    item.set = std::string(get) + " = $;";
    item.kind = kind;
    item.bits = bits;
    return true;
  };
  if (name == "lr") return reg("ctx.lr", Kind::Integer, 32);
  if (name == "ctr") return reg("ctx.ctr", Kind::Integer, 32);
  if (name == "fpscr") return reg("ctx.fpscr", Kind::Integer, 32);
  if (name == "msr") return reg("ctx.msr", Kind::Integer, 32);
  if (name == "srr0") return reg("ctx.srr0", Kind::Integer, 32);
  if (name == "srr1") return reg("ctx.srr1", Kind::Integer, 32);
  if (name == "ca") return reg("ctx.xer_ca", Kind::Integer, 1);
  if (name == "ov") return reg("ctx.xer_ov", Kind::Integer, 1);
  if (name == "so") return reg("ctx.xer_so", Kind::Integer, 1);
  // The whole CR goes through cr_get and cr_put with mask 0xFF. This exact match is needed because
  // the cr0-cr7 branch requires a digit after cr. The item keeps the default 32-bit integer kind.
  if (name == "cr") {
    item.get = "cr_get(ctx)";
    item.set = "cr_put(ctx, $, 0xFF);";
    return true;
  }
  if (name[0] == 'r' && parse_index(name, 1, 32, n)) return reg(("ctx.r[" + std::to_string(n) + "]").c_str(), Kind::Integer, 32);
  if (starts_with(name, "gqr") && parse_index(name, 3, 8, n)) return reg(("ctx.gqr[" + std::to_string(n) + "]").c_str(), Kind::Integer, 32);
  // A CR field is 4 bits wide, so a given value such as cr1=0x15 is masked to its low four bits,
  // here 5.
  if (starts_with(name, "cr") && parse_index(name, 2, 8, n)) return reg(("ctx.cr[" + std::to_string(n) + "]").c_str(), Kind::Integer, 4);
  // fb and pb expose ps0 and ps1 as raw 64-bit patterns compared as integers, so a NaN's exact
  // bits are checked. The f and p forms below instead compare any NaN equal to any other.
  if (starts_with(name, "fb") && parse_index(name, 2, 32, n)) {
    item.get = "d2u(ctx.ps0[" + std::to_string(n) + "])";
    item.set = "ctx.ps0[" + std::to_string(n) + "] = u2d($);";
    item.bits = 64;
    return true;
  }
  if (starts_with(name, "pb") && parse_index(name, 2, 32, n)) {
    item.get = "d2u(ctx.ps1[" + std::to_string(n) + "])";
    item.set = "ctx.ps1[" + std::to_string(n) + "] = u2d($);";
    item.bits = 64;
    return true;
  }
  if (name[0] == 'f' && parse_index(name, 1, 32, n)) return reg(("ctx.ps0[" + std::to_string(n) + "]").c_str(), Kind::Double, 64);
  if (name[0] == 'p' && parse_index(name, 1, 32, n)) return reg(("ctx.ps1[" + std::to_string(n) + "]").c_str(), Kind::Double, 64);
  // Memory items are written kind@address, with a hex address with or without 0x. For example,
  // m32@80100000 reads through mem_read32(0x80100000u). An empty address or a non-hex character
  // rejects the name.
  size_t at = name.find('@');
  if (at == std::string::npos || at + 1 >= name.size()) return false;
  std::string address = name.substr(at + 1);
  char* end = nullptr;
  std::strtoul(address.c_str(), &end, 16);
  if (*end != '\0') return false;
  address = "0x" + (starts_with(address, "0x") ? address.substr(2) : address) + "u";
  std::string kind = name.substr(0, at);
  struct Memory { const char* kind; unsigned bits; const char* read; const char* write; Kind value; };
  // mf passes through a single float, so its given value is rounded to single precision on the way
  // in and widened on the way back. md and m64 move all 64 bits.
  static const Memory memories[] = {
      {"m8", 8, "mem_read8(@)", "mem_write8(@, uint8_t($));", Kind::Integer},
      {"m16", 16, "mem_read16(@)", "mem_write16(@, uint16_t($));", Kind::Integer},
      {"m32", 32, "mem_read32(@)", "mem_write32(@, uint32_t($));", Kind::Integer},
      {"m64", 64, "mem_read64(@)", "mem_write64(@, $);", Kind::Integer},
      {"mf", 64, "double(u2f(mem_read32(@)))", "mem_write32(@, f2u(float($)));", Kind::Double},
      {"md", 64, "u2d(mem_read64(@))", "mem_write64(@, d2u($));", Kind::Double},
  };
  for (const Memory& m : memories) {
    if (kind != m.kind) continue;
    auto fill = [&](std::string text) {
      // Replaces every @ in the template, not only the first.
      for (size_t p; (p = text.find('@')) != std::string::npos;) text.replace(p, 1, address);
      return text;
    };
    item.get = fill(m.read);
    item.set = fill(m.write);
    item.bits = m.bits;
    item.kind = m.value;
    return true;
  }
  return false;
}

// Uses base 0, so 0x means hex and a leading 0 means octal: 010 is 8. A leading minus goes through
// strtoll and keeps its two's-complement bits, which parse_items then masks. Out-of-range text
// sets errno and fails.
bool parse_integer(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  if (text[0] == '-') {
    value = uint64_t(std::strtoll(text.c_str(), &end, 0));
  } else {
    value = std::strtoull(text.c_str(), &end, 0);
  }
  return *end == '\0' && errno == 0;
}

// strtod accepts the %a hex form show_d prints, as well as nan and decimals, so harness output
// parses back exactly.
bool parse_double(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

bool parse_items(const std::string& text, std::vector<Item>& items, std::string& error) {
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    size_t eq = token.find('=');
    Item item;
    if (eq == std::string::npos || !describe(token.substr(0, eq), item)) {
      error = "bad state item '" + token + "'";
      return false;
    }
    std::string value = token.substr(eq + 1);
    bool ok = item.kind == Kind::Double ? parse_double(value, item.real) : parse_integer(value, item.integer);
    if (!ok) {
      error = "bad value in '" + token + "'";
      return false;
    }
    // Masks to the item's width, so ca=3 keeps 1 and r4=-17 becomes 0xFFFFFFEF.
    if (item.bits < 64) item.integer &= (uint64_t(1) << item.bits) - 1;
    items.push_back(item);
  }
  return true;
}

// Hands doubles to the harness as their bit pattern through u2d, so the value set is exact, NaNs
// included.
std::string value_text(const Item& item) {
  if (item.kind == Kind::Integer) return hex64(item.integer);
  uint64_t bits;
  std::memcpy(&bits, &item.real, 8);
  return "u2d(" + hex64(bits) + ")";
}

// Any two NaNs match whatever their payload; all other doubles must match bit for bit, so 0.0 and
// -0.0 differ.
bool same_double(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, 8) == 0;
}

// Formats values for failure messages: integers in hex, doubles as a hex float followed by 17
// significant digits.
std::string show(const Item& item) {
  char buffer[64];
  if (item.kind == Kind::Integer) {
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(item.integer));
  } else {
    std::snprintf(buffer, sizeof buffer, "%a (%.17g)", item.real, item.real);
  }
  return buffer;
}

// A death by signal is reported as 128 plus the signal number, as a shell does. -1 means system
// itself failed.
int command_status(int raw) {
  if (raw == -1) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace

// Builds a DOL from the assembly, analyses and translates it into a temporary gen folder, and adds
// main_source as harness_main.cpp. It then compiles every .cpp there against the runtime libraries
// and runs the result. It returns false with error set if assembly, DOL parsing, writing the
// output or harness, or compiling fails. A program that runs but fails still returns true, with
// its status, output and error text in result.
bool translate_and_run(const std::string& source, const std::string& main_source, RunResult& result,
                       std::string& error, const std::string& map_path, const std::string& extra_flags) {
  tl::test::DolRecipe recipe;
  if (!tl::test::ppc::assemble_program(source, tl::test::ppc::Layout{}, recipe, error)) return false;
  gc::DolImage dol;
  if (!gc::parse_dol(tl::test::build_dol(recipe), dol, error)) return false;
  std::string report;
  recomp::Analysis analysis = recomp::analyze_program(dol, map_path, true, report);

  tl::test::TempDir dir;
  recomp::Options options;
  options.out_dir = dir.file("gen");
  options.comments = false;
  recomp::RecompStats stats;
  if (!recomp::write_output(dol, analysis, options, stats, error)) return false;
  std::string main_path = dir.file("gen/harness_main.cpp");
  if (!write_file(main_path, main_source)) {
    error = "cannot write the harness";
    return false;
  }
  std::string program = dir.file("program"), log = dir.file("compile.txt");
  // Only funcs_000.cpp is kept, and it is read into result.generated before the temporary folder
  // is removed on return.
  result.generated = read_file(dir.file("gen/funcs_000.cpp"));
  // The command compiles at -O0 with -fwrapv, and extra_flags follow the kit's flags. -w keeps
  // warnings out of the log, so a failure shows only errors.
  std::string command = std::string(TL_HOST_CXX) + " " + TL_HOST_FLAGS + " " + extra_flags + " -std=c++20 -O0 -fwrapv -w -I" +
                        shell_quote(TL_RUNTIME_INCLUDE) + " -o " + shell_quote(program);
  // Every .cpp in gen, the harness included, goes on the one command line.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("gen"))) {
    if (entry.path().extension() == ".cpp") command += " " + shell_quote(entry.path().string());
  }
  command += " " + shell_quote(TL_RUNTIME_LIB) + " " + shell_quote(TL_BOOST_CONTEXT_LIB) + " " +
             shell_quote(TL_PLATFORM_LIB) + " >" + shell_quote(log) + " 2>&1";
  if (std::system(command.c_str()) != 0) {
    error = "compiling the translated program failed:\n" + read_file(log);
    return false;
  }
  std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  // The program's stdout and stderr are captured to files, and its status is taken through
  // command_status.
  result.status = command_status(std::system((shell_quote(program) + " >" + shell_quote(out) + " 2>" + shell_quote(err)).c_str()));
  result.out = read_file(out);
  result.err = read_file(err);
  return true;
}

// Builds one assembly source, one harness main and one program for the whole table, then checks
// every expected item of every case. A bad item in any case fails the table before anything is
// built.
void check_cases(const std::vector<Case>& cases) {
  // Case k's code at kTextAddress + k * kCaseStride; _start calls them all so
  // that discovery makes each one a function.
  std::string source = ".text\n";
  // _start is placed after the last case and calls each case in order before its own blr.
  std::string calls = ".globl _start\n_start:\n";
  // The harness shares one static PPCContext across all cases and calls ggfq_reset on it before
  // each case.
  std::string harness = "#include \"recomp_funcs.h\"\n#include <cstdio>\n"
                        "static void show_u(const char* n, unsigned long long v) { std::printf(\"%s=0x%llX\\n\", n, v); }\n"
                        "static void show_d(const char* n, double v) { std::printf(\"%s=%a\\n\", n, v); }\n"
                        "int main() {\n  static PPCContext ctx;\n";
  std::vector<std::vector<Item>> expected(cases.size());
  for (size_t k = 0; k < cases.size(); k++) {
    const Case& c = cases[k];
    std::vector<Item> given;
    std::string error;
    if (!parse_items(c.given, given, error) || !parse_items(c.expect, expected[k], error)) {
      ADD_FAILURE() << c.name << ": " << error;
      return;
    }
    // For example, case 2 sits at 0x80003100 + 0x200 = 0x80003300, the address passed to
    // ggfq_call.
    uint32_t address = kTextAddress + uint32_t(k) * kCaseStride;
    source += ".org " + std::to_string(k * kCaseStride) + "\ntl_case_" + std::to_string(k) + ":\n" + c.source +
              "\nblr\n";
    calls += "bl tl_case_" + std::to_string(k) + "\n";
    char call[64];
    std::snprintf(call, sizeof call, "  ggfq_call(ctx, 0x%08Xu);\n", address);
    // r1 is set after the reset and before the given items, so a case that gives r1 overrides it.
    harness += "  std::printf(\"case " + std::to_string(k) + "\\n\");\n  ggfq_reset(ctx);\n  ctx.r[1] = 0x817FFF00u;\n";
    for (const Item& item : given) {
      std::string set = item.set;
      // Each setter template holds exactly one $, which is replaced by the value's literal. Given
      // items are set in table order, so a later item for the same place wins.
      set.replace(set.find('$'), 1, value_text(item));
      harness += "  " + set + "\n";
    }
    harness += call;
    // Only expected items are printed, as name=value, so nothing else about the state is compared.
    for (const Item& item : expected[k]) {
      harness += std::string("  ") + (item.kind == Kind::Integer ? "show_u" : "show_d") + "(\"" + item.name +
                 "\", " + item.get + ");\n";
    }
  }
  source += ".org " + std::to_string(cases.size() * kCaseStride) + "\n" + calls + "blr\n" +
            ".data\n.long 0\n";  // a data segment keeps the layout conventional
  // "done" marks that the program got through every case.
  harness += "  std::printf(\"done\\n\");\n  return 0;\n}\n";

  RunResult run;
  std::string error;
  if (!translate_and_run(source, harness, run, error)) {
    ADD_FAILURE() << error;
    return;
  }
  // Parse "case K" headers and "name=value" lines.
  std::map<size_t, std::map<std::string, std::string>> actual;
  std::istringstream lines(run.out);
  std::string line;
  // current stays SIZE_MAX until the first case header, so any lines before it are ignored.
  size_t current = SIZE_MAX;
  bool done = false;
  while (std::getline(lines, line)) {
    if (starts_with(line, "case ")) {
      current = std::stoul(line.substr(5));
    } else if (line == "done") {
      done = true;
    } else if (current != SIZE_MAX) {
      size_t eq = line.find('=');
      // Lines without = are skipped, and a name printed twice for a case keeps its last value.
      if (eq != std::string::npos) actual[current][line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  // A missing "done" means the program exited or crashed before the end, so run.status and its
  // stderr are shown.
  EXPECT_TRUE(done) << "the translated program stopped early (status " << run.status << "): " << run.err;
  for (size_t k = 0; k < cases.size(); k++) {
    for (const Item& want : expected[k]) {
      // Indexing actual[k] creates an empty map for a case that printed nothing, so each of its
      // expected items is reported missing.
      auto found = actual[k].find(want.name);
      if (found == actual[k].end()) {
        ADD_FAILURE() << cases[k].name << " [" << cases[k].source << "]: no value for " << want.name;
        continue;
      }
      // got starts as a copy of want so it has the same name and kind; the parse then overwrites
      // only its value.
      Item got = want;
      bool ok = want.kind == Kind::Double ? parse_double(found->second, got.real)
                                          : parse_integer(found->second, got.integer);
      // Integers are compared after the expected value was masked, so r3=-2 matches the printed
      // 0xFFFFFFFE.
      bool same = ok && (want.kind == Kind::Double ? same_double(want.real, got.real) : want.integer == got.integer);
      EXPECT_TRUE(same) << cases[k].name << " [" << cases[k].source << "]: " << want.name << " expected " << show(want)
                        << ", got " << (ok ? show(got) : found->second);
    }
  }
}

}  // namespace rt_test
