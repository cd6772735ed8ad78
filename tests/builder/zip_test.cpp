// Zip reading and extraction over archives written by an independent writer
// (zip_fixtures.py: Python's zipfile, and struct packing for zip64 and damaged
// archives), made at build time into TL_ZIP_FIXTURE_DIR.
#include "launcher/builder/zip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using builder::ZipEntry;

std::string fixture(const std::string& name) { return std::string(TL_ZIP_FIXTURE_DIR) + "/" + name; }

std::map<std::string, std::vector<uint8_t>> expected_tree(const std::string& archive) {
  return tl::test::read_tree(platform::path_from_utf8(fixture("expected/" + archive)));
}

std::string identity(const std::string& name) { return name; }

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The listed files and folders of an extraction that made nothing else.
std::map<std::string, std::vector<uint8_t>> with_folders(std::map<std::string, std::vector<uint8_t>> files) {
  std::map<std::string, std::vector<uint8_t>> tree = files;
  for (const auto& [path, bytes] : files) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      tree[path.substr(0, slash + 1)];
  }
  return tree;
}

TEST(ZipDirectory, ListsEntriesAsStoredWithSlashes) {
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(builder::read_zip_directory(fixture("basic.zip"), entries, error)) << error;
  std::vector<std::string> names;
  for (const ZipEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"top/", "top/empty-folder/", "top/stored.txt", "top/deflated.txt",
                                             "top/sub/back.txt", "top/empty.txt"}));
  const ZipEntry& stored = entries[2];
  const ZipEntry& deflated = entries[3];
  EXPECT_EQ(stored.method, 0);
  EXPECT_EQ(deflated.method, 8);
  EXPECT_EQ(stored.uncompressed_size, 7090u);
  EXPECT_EQ(stored.compressed_size, 7090u);
  EXPECT_EQ(deflated.uncompressed_size, 7090u);
  EXPECT_LT(deflated.compressed_size, 2000u);
  EXPECT_EQ(stored.crc32, deflated.crc32);
  EXPECT_GT(deflated.local_header_offset, stored.local_header_offset);
}

// The end record behind the longest comment, and zip64 end records with the
// values in the extra block (all three fields, or only some of them).
TEST(ZipDirectory, FindsEndRecordAfterLongestCommentAndZip64Records) {
  for (const char* name : {"comment.zip", "zip64_all.zip", "zip64_offset.zip", "zip64_usize.zip"}) {
    SCOPED_TRACE(name);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(builder::read_zip_directory(fixture(name), entries, error)) << error;
    tl::test::TempDir out;
    ASSERT_TRUE(builder::extract_zip(fixture(name), platform::path_to_utf8(out.path()), identity, nullptr, error))
        << error;
    EXPECT_EQ(tl::test::read_tree(out.path()), with_folders(expected_tree(name)));
  }
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(builder::read_zip_directory(fixture("zip64_all.zip"), entries, error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].uncompressed_size, 34890u);
  EXPECT_EQ(entries[1].compressed_size, 7090u);
  EXPECT_EQ(entries[1].local_header_offset, 4879u);
}

// Stored and deflated copies of one text give the same file, backslash names
// land in subfolders, folder entries make nothing by themselves, and an empty
// deflated entry is an empty file.
TEST(ZipExtract, WritesEntriesIntoTheirFolders) {
  tl::test::TempDir out;
  std::string error;
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  ASSERT_TRUE(builder::extract_zip(fixture("basic.zip"), platform::path_to_utf8(out.path()), identity,
                                   [&](uint64_t done, uint64_t total) {
                                     calls.emplace_back(done, total);
                                     return true;
                                   },
                                   error))
      << error;
  EXPECT_EQ(tl::test::read_tree(out.path()), with_folders(expected_tree("basic.zip")));
  const uint64_t total = 7090 + 7090 + 34890;
  EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{
                       {7090, total}, {14180, total}, {total, total}, {total, total}}));

  tl::test::TempDir empty_out;
  ASSERT_TRUE(builder::extract_zip(fixture("empty.zip"), platform::path_to_utf8(empty_out.path()), identity,
                                   nullptr, error))
      << error;
  EXPECT_TRUE(tl::test::read_tree(empty_out.path()).empty());
}

// The name map picks and renames entries; skipped ones are neither written nor
// counted.
TEST(ZipExtract, NameMapChoosesWhatIsWrittenAndWhere) {
  tl::test::TempDir out;
  std::string error;
  uint64_t last_total = 0;
  auto strip_keep = [](const std::string& name) { return name.rfind("keep/", 0) == 0 ? name.substr(5) : std::string(); };
  ASSERT_TRUE(builder::extract_zip(fixture("two_tops.zip"), platform::path_to_utf8(out.path()), strip_keep,
                                   [&](uint64_t, uint64_t total) {
                                     last_total = total;
                                     return true;
                                   },
                                   error))
      << error;
  const auto tree = tl::test::read_tree(out.path());
  EXPECT_EQ(tree.size(), 3u);  // a.txt, deep/, deep/b.txt
  EXPECT_TRUE(tree.count("a.txt"));
  EXPECT_TRUE(tree.count("deep/b.txt"));
  EXPECT_EQ(last_total, 7090u + 34890u);
}

TEST(ZipExtract, UnsafeNamesRefuseTheWholeArchive) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"unsafe0.zip", "../escape.txt"}, {"unsafe1.zip", "a..b"},           {"unsafe2.zip", "/abs.txt"},
      {"unsafe3.zip", "C:drive.txt"},   {"unsafe4.zip", "ok/../../up.txt"},
  };
  for (const auto& [archive, name] : cases) {
    SCOPED_TRACE(archive);
    tl::test::TempDir outer;
    const fs::path out = outer.path() / "out";
    fs::create_directory(out);
    std::string error;
    EXPECT_FALSE(builder::extract_zip(fixture(archive), platform::path_to_utf8(out), identity, nullptr, error));
    EXPECT_EQ(error, "unsafe path in zip: " + name);
    EXPECT_EQ(tl::test::read_tree(outer.path()), (std::map<std::string, std::vector<uint8_t>>{{"out/", {}}}))
        << "nothing is written, not even the safe entry before it";
  }
  // The map's result is what is checked: a safe stored name mapped to an
  // unsafe one is refused under the stored name.
  tl::test::TempDir out;
  std::string error;
  EXPECT_FALSE(builder::extract_zip(fixture("two.zip"), platform::path_to_utf8(out.path()),
                                    [](const std::string& name) { return "../" + name; }, nullptr, error));
  EXPECT_EQ(error, "unsafe path in zip: one.txt");
  EXPECT_TRUE(tl::test::read_tree(out.path()).empty());
}

// Every failure of the table, with the files written before it left in place.
TEST(ZipExtract, DamagedArchivesFailWithTheirMessage) {
  struct Case {
    const char* archive;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"tiny.zip", "not a zip file"},
      {"no_end.zip", "not a zip file"},
      {"bad_count_marker.zip", "bad zip64 locator"},
      {"bad_zip64_locator.zip", "bad zip64 locator"},
      {"bad_zip64_record.zip", "bad zip64 record"},
      {"bad_cd_offset.zip", "cannot read central directory"},
      {"bad_cd_size.zip", "cannot read central directory"},
      {"bad_count.zip", "corrupt central directory"},
      {"bad_central_sig.zip", "corrupt central directory"},
      {"truncated_cd.zip", "corrupt central directory"},
      {"bad_local_sig.zip", "corrupt entry two.txt"},
      {"bad_local_offset.zip", "corrupt entry two.txt"},
      {"bad_csize.zip", "cannot read two.txt"},
      {"bad_stored_size.zip", "bad stored entry one.txt"},
      {"flipped_stored.zip", "CRC mismatch in one.txt"},
      {"bzip2.zip", "unsupported compression method 12 in packed.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    tl::test::TempDir out;
    std::string error;
    EXPECT_FALSE(builder::extract_zip(fixture(c.archive), platform::path_to_utf8(out.path()), identity, nullptr, error));
    EXPECT_EQ(error, c.error);
  }
  // A size far beyond what the data could expand to ends as the decoder
  // would end it (with limits that let it get that far).
  {
    tl::test::TempDir out;
    std::string error;
    EXPECT_FALSE(builder::extract_zip(fixture("huge_usize.zip"), platform::path_to_utf8(out.path()), identity,
                                      nullptr, builder::ZipLimits{UINT64_MAX, UINT64_MAX}, error));
    EXPECT_EQ(error, "cannot decompress two.txt: deflate: stream shorter than expected");
  }
  tl::test::TempDir out;
  std::string error;
  const std::string missing = fixture("missing.zip");
  EXPECT_FALSE(builder::extract_zip(missing, platform::path_to_utf8(out.path()), identity, nullptr, error));
  EXPECT_EQ(error, "cannot open " + missing);
  std::vector<ZipEntry> entries;
  EXPECT_FALSE(builder::read_zip_directory(fixture("truncated_cd.zip"), entries, error));
  EXPECT_EQ(error, "corrupt central directory");

  // A flipped bit in Deflate data: the decoder or the CRC notices, and the
  // stored entry before it is already written.
  EXPECT_FALSE(builder::extract_zip(fixture("flipped_deflated.zip"), platform::path_to_utf8(out.path()), identity,
                                    nullptr, error));
  EXPECT_TRUE(error.rfind("CRC mismatch in two.txt", 0) == 0 || error.rfind("cannot decompress two.txt: deflate: ", 0) == 0)
      << error;
  EXPECT_EQ(tl::test::read_tree(out.path()), (std::map<std::string, std::vector<uint8_t>>{
                                                 {"one.txt", expected_tree("two.zip").at("one.txt")}}));
}

TEST(ZipExtract, UnwritableOutputAndCancel) {
  tl::test::TempDir dir;
  const std::string blocker = dir.file("file-not-folder");
  std::string error;
  ASSERT_TRUE(builder::extract_zip(fixture("comment.zip"), platform::path_to_utf8(dir.path()),
                                   [](const std::string&) { return "file-not-folder"; }, nullptr, error))
      << error;
  EXPECT_FALSE(builder::extract_zip(fixture("two.zip"), blocker, identity, nullptr, error));
  EXPECT_EQ(error, "cannot write one.txt");

  tl::test::TempDir out;
  int calls = 0;
  EXPECT_FALSE(builder::extract_zip(fixture("two.zip"), platform::path_to_utf8(out.path()), identity,
                                    [&](uint64_t, uint64_t) { return ++calls < 1; }, error));
  EXPECT_EQ(error, "cancelled");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tl::test::read_tree(out.path()), (std::map<std::string, std::vector<uint8_t>>{
                                                 {"one.txt", expected_tree("two.zip").at("one.txt")}}));
}

uint64_t size_of(const std::string& path) { return fs::file_size(platform::path_from_utf8(path)); }

// Archives that would write far more than they hold are refused before
// anything is written: too much for their size (a zip bomb, or sizes that
// claim so), or entries sharing the bytes of one record.
TEST(ZipExtract, BombsAndSharedRecordsAreRefusedBeforeWriting) {
  const auto too_big = [](const std::string& archive, uint64_t total) {
    return "the archive would unpack to " + std::to_string(total) + " bytes, more than the " +
           std::to_string(64 * size_of(fixture(archive))) + " allowed for its size";
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bomb.zip", too_big("bomb.zip", 10 << 20)},
      {"huge_usize.zip", too_big("huge_usize.zip", 7090 + 0xF0000000ull)},
      {"shared_record.zip", "cannot read e02.txt"},
      {"nested_record.zip", "cannot read inner.txt"},
  };
  for (const auto& [archive, message] : cases) {
    SCOPED_TRACE(archive);
    tl::test::TempDir out;
    std::string error;
    EXPECT_FALSE(builder::extract_zip(fixture(archive), platform::path_to_utf8(out.path()), identity, nullptr, error));
    EXPECT_EQ(error, message);
    EXPECT_TRUE(tl::test::read_tree(out.path()).empty());
  }
}

// The limit is the smaller of `ratio` times the archive's size and
// `max_bytes`; an archive that reaches it exactly is unpacked.
TEST(ZipExtract, TheLimitsAreTheSmallerOfRatioAndMaximum) {
  const uint64_t total = 7090 + 34890;  // two.zip
  const uint64_t size = size_of(fixture("two.zip"));
  struct Case {
    builder::ZipLimits limits;
    bool ok;
  } cases[] = {
      {{1000, total}, true},
      {{1000, total - 1}, false},
      {{(total + size - 1) / size, UINT64_MAX}, true},
      {{total / size, UINT64_MAX}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limits.ratio) + " times, at most " + std::to_string(c.limits.max_bytes));
    tl::test::TempDir out;
    std::string error;
    EXPECT_EQ(builder::extract_zip(fixture("two.zip"), platform::path_to_utf8(out.path()), identity, nullptr, c.limits,
                                   error),
              c.ok)
        << error;
    EXPECT_EQ(tl::test::read_tree(out.path()).size(), c.ok ? 2u : 0u);
  }
}

// A link to another file of the archive (directly, through another link, or
// up a folder and down again) is unpacked as a copy of that file, also when
// the top folder is left out; the others stay plain files with the link text.
TEST(ZipExtract, LinksToFilesOfTheArchiveBecomeCopies) {
  const std::vector<uint8_t> clang = bytes_of("#!/bin/sh\necho clang\n");
  for (const char* top : {"tc/", ""}) {
    SCOPED_TRACE(std::string("top folder ") + (*top ? "kept" : "left out"));
    const std::string keep = *top ? "tc/" : "";
    tl::test::TempDir outer;
    const fs::path out = outer.path() / "out";
    std::string error;
    ASSERT_TRUE(builder::extract_zip(
        fixture("links.zip"), platform::path_to_utf8(out),
        [&](const std::string& name) { return *top ? name : name.substr(3); }, nullptr, error))
        << error;
    const std::map<std::string, std::vector<uint8_t>> files = {
        {keep + "bin/clang", clang},        {keep + "bin/clang++", clang},       {keep + "bin/c++", clang},
        {keep + "lib/cc", clang},           {keep + "up", bytes_of("../../etc/passwd")},
        {keep + "abs", bytes_of("/usr/bin/clang")}, {keep + "loop1", bytes_of("loop2")},
        {keep + "loop2", bytes_of("loop1")}, {keep + "dangling", bytes_of("nothing")},
        {keep + "dirlink", bytes_of("bin")},
    };
    EXPECT_EQ(tl::test::read_tree(out), with_folders(files));
    for (const auto& [name, bytes] : files) {
      EXPECT_FALSE(fs::is_symlink(out / name)) << name;
#if TL_FILE_MODES
      const bool copy = bytes == clang;
      EXPECT_EQ((fs::status(out / name).permissions() & fs::perms::owner_exec) != fs::perms::none, copy) << name;
#endif
    }
  }
}

// Link entries are written as plain files holding the link text, so a later
// entry cannot reach through them; a Unix execute bit survives, nothing else.
TEST(ZipExtract, LinksBecomeFilesAndExecuteBitsSurvive) {
  tl::test::TempDir outer;
  const fs::path out = outer.path() / "out";
  fs::create_directory(out);
  std::string error;
  ASSERT_TRUE(builder::extract_zip(fixture("modes.zip"), platform::path_to_utf8(out), identity, nullptr, error))
      << error;
  const auto tree = tl::test::read_tree(out);
  EXPECT_EQ(tree.at("bin/tool"), bytes_of("#!/bin/sh\necho tool\n"));
  EXPECT_EQ(tree.at("bin/link"), bytes_of("../../outside"));
  EXPECT_FALSE(fs::is_symlink(out / "bin" / "link"));
  EXPECT_TRUE(fs::is_regular_file(out / "bin" / "link"));
#if TL_FILE_MODES
  const auto mode = [&](const char* name) { return fs::status(out / "bin" / name).permissions(); };
  EXPECT_EQ(mode("tool"), fs::perms(0755));
  EXPECT_EQ(mode("group-only"), fs::perms(0755)) << "any execute bit makes the file executable";
  for (const char* plain : {"data", "dos", "link"}) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(mode(plain) & fs::perms::owner_exec, fs::perms::none);
  }
#endif

  EXPECT_FALSE(builder::extract_zip(fixture("link_then_through.zip"), platform::path_to_utf8(out), identity, nullptr,
                                    error));
  EXPECT_EQ(error, "cannot write link/evil.txt");
  EXPECT_FALSE(fs::exists(outer.path() / "outside"));
  EXPECT_EQ(tl::test::read_tree(out).at("link"), bytes_of("../outside"));
}

// Links already in the target folder are not followed, for folders or files.
TEST(ZipExtract, DoesNotWriteThroughLinksInTheTarget) {
  tl::test::TempDir outer;
  const fs::path out = outer.path() / "out";
  const fs::path outside = outer.path() / "outside";
  fs::create_directory(out);
  fs::create_directory(outside);
  std::error_code ec;
  fs::create_directory_symlink(outside, out / "top", ec);
  if (ec) GTEST_SKIP() << "links cannot be made here: " << ec.message();
  fs::create_symlink(outside / "victim.txt", out / "one.txt");

  std::string error;
  EXPECT_FALSE(builder::extract_zip(fixture("basic.zip"), platform::path_to_utf8(out), identity, nullptr, error));
  EXPECT_EQ(error, "cannot write top/stored.txt");
  EXPECT_FALSE(builder::extract_zip(fixture("two.zip"), platform::path_to_utf8(out), identity, nullptr, error));
  EXPECT_EQ(error, "cannot write one.txt");
  EXPECT_TRUE(fs::is_empty(outside));
}

// A name beyond ASCII, into a folder whose name is beyond ASCII too (wide
// paths on Windows).
TEST(ZipExtract, NamesBeyondAscii) {
  tl::test::TempDir outer;
  const std::string out = platform::path_to_utf8(outer.path()) + "/d\xC3\xA9st \xE6\x96\x87";
  std::string error;
  ASSERT_TRUE(builder::extract_zip(fixture("wide.zip"), out, identity, nullptr, error)) << error;
  const fs::path file =
      platform::path_from_utf8(out + "/donn\xC3\xA9" "es/\xC3\xBCn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE2\x9C\x93.txt");
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(platform::read_whole_file(platform::path_to_utf8(file)), expected_tree("basic.zip").at("top/stored.txt"));
}

}  // namespace
