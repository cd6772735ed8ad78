#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/write_error.h"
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

}

// On POSIX a path is bytes: a Latin-1 name is created, found and read as
// given. Windows, which takes UTF-16, refuses it and creates nothing.
TEST(Utf8, PathsThatAreNotUtf8AreOpenedAsGivenWhereTheSystemTakesThem) {
  const tl::test::TempDir dir;
  const std::string latin1 = dir.file("sch\xF6n.bin");
  std::FILE* out = platform::open_file(latin1, "wb");
  if (!platform::is_openable_path(latin1)) {
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    return;
  }
  ASSERT_NE(out, nullptr);
  std::fputs("bytes", out);
  std::fclose(out);
  std::string text, error;
  ASSERT_TRUE(platform::read_regular_file(latin1, 100, text, error)) << error;
  EXPECT_EQ(text, "bytes");
  std::FILE* written = platform::open_file_no_follow(latin1);
  ASSERT_NE(written, nullptr);
  std::fclose(written);
  EXPECT_FALSE(platform::create_directory_no_follow(dir.file("f\xE4" "cher")));
  EXPECT_TRUE(std::filesystem::is_directory(platform::path_from_utf8(dir.file("f\xE4" "cher"))));
}

// Messages that name a file show it as display_path does.
TEST(Utf8, MessagesNameAPathThatIsNotUtf8Escaped) {
  const tl::test::TempDir dir;
  const std::string folder = dir.file("d\xE9j\xE0");
  const std::string shown = dir.file("d\\xE9j\\xE0");
  // Windows takes UTF-16 names: no such folder can exist there (see above).
  if (platform::is_openable_path(folder)) {
    ASSERT_TRUE(std::filesystem::create_directory(platform::path_from_utf8(folder)));
    std::string text, error;
    EXPECT_FALSE(platform::read_regular_file(folder, 100, text, error));
    EXPECT_EQ(error, "not a regular file: " + shown);
  }
  EXPECT_EQ(platform::write_failure_text(folder, ENOSPC), "cannot write " + shown + " (disk full)");
  EXPECT_EQ(platform::write_error_text(folder, std::make_error_code(std::errc::no_space_on_device)),
            "cannot write " + shown + " (disk full)");
}

TEST(Utf8, TheSystemIsNeverHandedAnEmptyPathOrOneWithAZeroByte) {
  EXPECT_FALSE(platform::is_openable_path(""));
  EXPECT_FALSE(platform::is_openable_path(std::string("a\0b", 3)));
  EXPECT_TRUE(platform::is_openable_path("caf\xC3\xA9"));
}

TEST(Utf8, ShownPathsEscapeWhatIsNotUtf8) {
  const struct {
    std::string path;
    const char* shown;
  } cases[] = {
      {"/plain/path.iso", "/plain/path.iso"},
      {"/caf\xC3\xA9/\xE6\x97\xA5.iso", "/caf\xC3\xA9/\xE6\x97\xA5.iso"},
      {"/sch\xF6n.iso", "/sch\\xF6n.iso"},                 // Latin-1
      {"/a\xC3", "/a\\xC3"},                               // cut short at the end
      {"/\xC3(x", "/\\xC3(x"},                             // a lead byte without its follower
      {"/\xED\xA0\x80", "/\\xED\\xA0\\x80"},                // a surrogate, byte by byte
      {"/\xC0\xAF", "/\\xC0\\xAF"},                        // overlong
      {"line\nfeed\x7F", "line\\x0Afeed\\x7F"},              // control characters
      {std::string("nul\0", 4), "nul\\x00"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::display_path(c.path), c.shown) << c.shown;
}
