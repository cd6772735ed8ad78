#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

TEST(Utf8, AcceptsWellFormedAndRejectsMalformedSequences) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},          // euro sign
      {"\xF0\x9F\x8E\xAE", true},      // four-byte sequence
      {"\xC3", false},                 // truncated
      {"\xC0\xAF", false},             // overlong '/'
      {"\xE0\x80\xAF", false},         // overlong three-byte
      {"\xED\xA0\x80", false},         // UTF-16 surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"\x80", false},                 // stray continuation byte
      {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, OpensNonAsciiPathsAndRefusesInvalidOnes) {
  const tl::test::TempDir dir;
  const std::string name = dir.file("gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC.bin");
  std::FILE* out = platform::open_file(name, "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("hello", out);
  std::fclose(out);

  EXPECT_TRUE(std::filesystem::exists(platform::path_from_utf8(name)));
  std::FILE* in = platform::open_file(name, "rb");
  ASSERT_NE(in, nullptr);
  uint64_t size = 0;
  ASSERT_TRUE(platform::seek_end(in));
  ASSERT_TRUE(platform::tell(in, size));
  EXPECT_EQ(size, 5u);
  std::fclose(in);

  EXPECT_EQ(platform::open_file(dir.file("bad\xFF.bin"), "wb"), nullptr);
}
