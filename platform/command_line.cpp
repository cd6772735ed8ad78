// The Windows command line for an argument list: the exact inverse of the
// standard argument parsing (CommandLineToArgvW and the C runtime's), so the
// started program sees the same arguments. Written once for every platform so
// it can be tested anywhere.
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {
namespace {

bool needs_quotes(const std::string& arg) {
  return arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
}

void append_quoted(const std::string& arg, std::string& out) {
  out += '"';
  size_t pending = 0;  // backslashes seen but not yet written
  for (char c : arg) {
    if (c == '\\') {
      ++pending;
      continue;
    }
    if (c == '"') {
      out.append(2 * pending + 1, '\\');
    } else {
      out.append(pending, '\\');
    }
    pending = 0;
    out += c;
  }
  out.append(2 * pending, '\\');
  out += '"';
}

}  // namespace

std::string build_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i != 0) line += ' ';
    if (needs_quotes(args[i])) {
      append_quoted(args[i], line);
    } else {
      line += args[i];
    }
  }
  return line;
}

}  // namespace platform
