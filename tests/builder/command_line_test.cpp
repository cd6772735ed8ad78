/*
 * Checks that platform::build_command_line joins arguments with single spaces and quotes an
 * argument only when it is empty or holds a space or tab. Inside a quoted argument, each quote is
 * escaped and backslashes are doubled only where a quote follows. Every other byte, control
 * characters and UTF-8 included, passes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace {

TEST(CommandLine, QuotesExactlyWhatTheArgumentParsingNeeds) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"C:\\tools\\cc.exe"}, "C:\\tools\\cc.exe"},
      {{"cc", "-c", "a.cpp", "-o", "a.o"}, "cc -c a.cpp -o a.o"},
      {{"C:\\Program Files\\cc.exe", "x"}, "\"C:\\Program Files\\cc.exe\" x"},
      {{"cc", ""}, "cc \"\""},
      {{"cc", "", ""}, "cc \"\" \"\""},
      {{"cc", "tab\there"}, "cc \"tab\there\""},
      {{"cc", "line\nfeed"}, "cc line\nfeed"},  // other control characters need no quotes
      // Backslashes are doubled only before a quote or the closing quote.
      {{"cc", "C:\\dir\\"}, "cc C:\\dir\\"},
      {{"cc", "C:\\my dir\\"}, "cc \"C:\\my dir\\\\\""},
      {{"cc", "C:\\my dir\\\\"}, "cc \"C:\\my dir\\\\\\\\\""},
      {{"cc", "a\\b c"}, "cc \"a\\b c\""},
      {{"cc", "say\"hi\""}, "cc \"say\\\"hi\\\"\""},
      {{"cc", "\""}, "cc \"\\\"\""},
      {{"cc", "\\\""}, "cc \"\\\\\\\"\""},
      {{"cc", "a \"b\" c\\"}, "cc \"a \\\"b\\\" c\\\\\""},
      {{"cc", "-DNAME=\"x y\""}, "cc \"-DNAME=\\\"x y\\\"\""},
      // Non-ASCII text passes through as it is.
      {{"cc", "\xC3\xBC" "ber"}, "cc \xC3\xBC" "ber"},
      {{"cc", "gr\xC3\xBC\xC3\x9F" " dich"}, "cc \"gr\xC3\xBC\xC3\x9F dich\""},
  };
  // On failure the last argument is printed, since in every case it is the one under test.
  for (const Case& c : cases) EXPECT_EQ(platform::build_command_line(c.args), c.line) << c.args.back();
}

}  // namespace
