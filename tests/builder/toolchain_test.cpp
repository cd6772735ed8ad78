// Toolchain acquisition: the compiler found in place, or fetched from a
// loopback server, checked, unpacked through the top-folder rule and the skip
// list, and moved into place; every failure and what it leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/builder/game_builder.h"
#include "launcher/builder/zip.h"
#include "tests/builder/build_test_support.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using builder::BuildKit;
using tl::test::build::build_log_lines;
using tl::test::build::noise;
using tl::test::build::ProgressLog;
using tl::test::build::read_text;
using tl::test::build::write_text;
using tl::test::build::ZipItem;
using Lines = std::vector<std::string>;

class ToolchainTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(kit_.dir);
    builder_.log_path = temp_.file("build.log");
    kit_.toolchain_dir = kit_.dir + "/toolchain";
    kit_.compiler = kit_.toolchain_dir + "/bin/cc";
    kit_.toolchain_name = "Test CC";
  }

  // Writes an archive into the served folder and points the kit at it.
  void serve(const std::vector<ZipItem>& items, const std::string& route = "/files/") {
    std::string error;
    ASSERT_TRUE(tl::test::build::write_zip(served_ + "/cc.zip", items, error)) << error;
    kit_.toolchain_url = server_.url(route + "cc.zip");
    kit_.toolchain_sha256 = tl::test::build::python_sha256(served_ + "/cc.zip");
    ASSERT_EQ(kit_.toolchain_sha256.size(), 64u);
  }

  bool get(std::string& error) { return builder_.get_toolchain(kit_, std::ref(progress_), cancel_, error); }

  std::string archive() const { return kit_.dir + "/downloads/cc.zip"; }

  // Names in the kit folder that start with the toolchain folder's name and
  // `suffix` (folders made beside it).
  Lines siblings(const std::string& suffix) const {
    Lines names;
    std::error_code ec;
    for (fs::directory_iterator it(kit_.dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("toolchain" + suffix, 0) == 0) names.push_back(name);
    }
    return names;
  }

  tl::test::TempDir temp_;
  std::string served_ = [this] {
    fs::create_directories(temp_.file("served"));  // before the server starts on it
    return temp_.file("served");
  }();
  tl::test::LoopbackServer server_{served_};
  BuildKit kit_ = [this] {
    BuildKit kit;
    kit.dir = temp_.file("kit");
    return kit;
  }();
  builder::GameBuilder builder_;
  ProgressLog progress_;
  std::atomic<bool> cancel_{false};
};

const std::vector<ZipItem> kOneTopFolder = {
    {"cc-2/", "", 0755},
    {"cc-2/bin/cc", "#!/bin/sh\necho cc\n", 0755},
    {"cc-2/share/doc/a.txt", "doc", 0644},
    {"cc-2/shared.txt", "not a skipped folder", 0644},
    {"cc-2/lib/libx.a", "lib", 0644},
};

TEST_F(ToolchainTest, CompilerPresentOnlyLogsIt) {
  write_text(kit_.compiler, "cc");
  std::string error;
  EXPECT_TRUE(get(error));
  EXPECT_EQ(build_log_lines(builder_.log_path), Lines{"compiler: " + kit_.compiler});
  EXPECT_FALSE(fs::exists(kit_.dir + "/downloads"));
  EXPECT_TRUE(progress_.reports.empty());
}

// Without an address or without a digest nothing is fetched or unpacked, not
// even an archive already lying in downloads.
TEST_F(ToolchainTest, NoAddressOrNoDigest) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
  fs::create_directories(kit_.dir + "/downloads");
  fs::copy_file(served_ + "/cc.zip", archive());
  const BuildKit complete = kit_;
  for (int missing = 0; missing < 2; missing++) {
    kit_ = complete;
    (missing == 0 ? kit_.toolchain_url : kit_.toolchain_sha256).clear();
    std::string error;
    EXPECT_FALSE(get(error));
    EXPECT_EQ(error, "compiler not found: " + kit_.compiler);
  }
  EXPECT_TRUE(fs::exists(archive()));
  EXPECT_FALSE(fs::exists(kit_.toolchain_dir));
  EXPECT_FALSE(fs::exists(builder_.log_path));
}

// The top-folder rule and the skip list, as a table of archives.
TEST_F(ToolchainTest, UnpacksThroughTopFolderAndSkipList) {
  struct Case {
    const char* name;
    std::vector<ZipItem> items;
    std::vector<std::string> skip;
    std::string compiler;  // relative to toolchain_dir
    Lines present, absent;
  };
  const std::vector<Case> cases = {
      {"one top folder, a skipped subfolder", kOneTopFolder, {"share/"}, "bin/cc",
       {"bin/cc", "shared.txt", "lib/libx.a"}, {"share", "cc-2"}},
      {"two top folders are kept",
       {{"a/bin/cc", "#!/bin/sh\n", 0755}, {"b/readme", "r", 0644}, {"a/skip.txt", "s", 0644}},
       {"a/skip"}, "a/bin/cc", {"a/bin/cc", "b/readme"}, {"a/skip.txt", "bin"}},
      {"entries at the top", {{"cc", "#!/bin/sh\n", 0755}, {"dir/x", "x", 0644}}, {}, "cc", {"cc", "dir/x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kit_.dir);
    write_text(kit_.toolchain_dir + "/old-file", "from an earlier toolchain");
    write_text(kit_.toolchain_dir + "/.tinlantern-unpacked", "");  // made by an earlier unpacking
    ASSERT_NO_FATAL_FAILURE(serve(c.items));
    kit_.toolchain_skip = c.skip;
    kit_.compiler = kit_.toolchain_dir + "/" + c.compiler;
    std::string error;
    ASSERT_TRUE(get(error)) << error;
    for (const std::string& name : c.present) EXPECT_TRUE(fs::exists(kit_.toolchain_dir + "/" + name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(kit_.toolchain_dir + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(kit_.toolchain_dir + "/old-file"));
    EXPECT_EQ(siblings(".unpacking-"), Lines{});
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(archive() + ".part"));
    struct stat info {};
    ASSERT_EQ(::stat(kit_.compiler.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  }
  Lines log = build_log_lines(builder_.log_path);
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"downloading " + kit_.toolchain_url, "toolchain sha256: " + kit_.toolchain_sha256,
                   "unpacking to " + kit_.toolchain_dir}));
  EXPECT_TRUE(progress_.saw_prefix("Downloading the compiler (Test CC)  0 / 0 MB"));
  EXPECT_EQ(progress_.reports.back().first, "Unpacking the compiler");
  EXPECT_EQ(progress_.reports.back().second, 1.0);
}

// Without a length from the server the kit's size is the total.
TEST_F(ToolchainTest, KitSizeStandsInForAMissingLength) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder, "/nolength/"));
  kit_.toolchain_size_mb = 80;
  std::string error;
  ASSERT_TRUE(get(error)) << error;
  ASSERT_TRUE(progress_.saw_prefix("Downloading"));
  const auto& first = progress_.reports.front();
  EXPECT_EQ(first.first, "Downloading the compiler (Test CC)  0 / 80 MB");
  EXPECT_GT(first.second, 0.0);
  EXPECT_LT(first.second, 0.01);
}

TEST_F(ToolchainTest, ChecksumMismatchDeletesTheArchive) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
  std::string actual = kit_.toolchain_sha256;
  kit_.toolchain_sha256 = std::string(64, '0');
  std::string error;
  EXPECT_FALSE(get(error));
  EXPECT_EQ(error, "the downloaded compiler does not match the expected checksum; try again");
  EXPECT_FALSE(fs::exists(archive()));
  EXPECT_FALSE(fs::exists(kit_.toolchain_dir));
  EXPECT_EQ(build_log_lines(builder_.log_path).back(), "toolchain sha256: " + actual);
}

// An archive already in downloads is used as it is; nothing is fetched.
TEST_F(ToolchainTest, ArchiveInDownloadsIsNotFetchedAgain) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
  fs::create_directories(kit_.dir + "/downloads");
  fs::rename(served_ + "/cc.zip", archive());  // the server would answer 404 now
  std::string error;
  ASSERT_TRUE(get(error)) << error;
  for (const std::string& line : build_log_lines(builder_.log_path)) EXPECT_NE(line.rfind("downloading", 0), 0u);
  EXPECT_FALSE(progress_.saw_prefix("Downloading"));
  EXPECT_TRUE(fs::exists(kit_.compiler));
}

TEST_F(ToolchainTest, DownloadFailuresLeaveNothing) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
  for (const char* route : {"/files/missing.zip", "/short/cc.zip"}) {
    SCOPED_TRACE(route);
    kit_.toolchain_url = server_.url(route);
    std::string error;
    EXPECT_FALSE(get(error));
    EXPECT_EQ(error.rfind("download failed: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("download failed: ").size());
    EXPECT_TRUE(fs::is_empty(kit_.dir + "/downloads"));
  }
}

// Cancelling at the first chunk of a slow download, or at the first unpacked
// file, ends the step with its cancel text.
TEST_F(ToolchainTest, CancelDuringDownloadAndUnpacking) {
  std::vector<ZipItem> big = kOneTopFolder;
  for (uint32_t i = 0; i < 40; i++) big.push_back({"cc-2/data/f" + std::to_string(i), noise(50000, i), 0644});
  ASSERT_NO_FATAL_FAILURE(serve(big, "/slow/"));
  progress_.on_report = [this](const std::string& text) {
    if (text.rfind("Downloading", 0) == 0) cancel_ = true;
  };
  auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(get(error));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_EQ(error, "download failed: cancelled");
  EXPECT_TRUE(fs::is_empty(kit_.dir + "/downloads"));

  // Unpacking: the archive is fetched whole, then the first unpacked file cancels.
  write_text(kit_.toolchain_dir + "/old-file", "kept");
  cancel_ = false;
  kit_.toolchain_url = server_.url("/files/cc.zip");
  progress_.on_report = [this](const std::string& text) {
    if (text == "Unpacking the compiler") cancel_ = true;
  };
  EXPECT_FALSE(get(error));
  EXPECT_EQ(error, "unpacking the compiler failed: cancelled");
  EXPECT_EQ(siblings(".unpacking-"), Lines{});
  EXPECT_EQ(read_text(kit_.toolchain_dir + "/old-file"), "kept");
  EXPECT_TRUE(fs::exists(archive()));  // kept for the next attempt
}

// After the checksum: an unreadable archive and one without the compiler stay
// in downloads and fail the same way again.
TEST_F(ToolchainTest, FailuresAfterTheChecksumKeepTheArchive) {
  write_text(served_ + "/cc.zip", std::string(4096, 'x'));
  kit_.toolchain_url = server_.url("/files/cc.zip");
  kit_.toolchain_sha256 = tl::test::build::python_sha256(served_ + "/cc.zip");
  for (int attempt = 0; attempt < 2; attempt++) {
    std::string error;
    EXPECT_FALSE(get(error));
    EXPECT_EQ(error, "unpacking cc.zip: not a zip file");
    EXPECT_TRUE(fs::exists(archive()));
  }

  fs::remove(archive());
  ASSERT_NO_FATAL_FAILURE(serve({{"cc-2/bin/other", "x", 0755}, {"cc-2/lib/y", "y", 0644}}));
  for (int attempt = 0; attempt < 2; attempt++) {
    std::string error;
    EXPECT_FALSE(get(error));
    EXPECT_EQ(error, "the compiler download does not contain " + kit_.compiler);
    EXPECT_TRUE(fs::exists(archive()));
    EXPECT_TRUE(fs::exists(kit_.toolchain_dir + "/bin/other"));
  }
}

// A digest that can never match, or an address without a file name, fails
// before anything is fetched.
TEST_F(ToolchainTest, KitValuesThatCannotWorkFailBeforeAnyDownload) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
  const std::string digest = kit_.toolchain_sha256;
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string bad_digest = "toolchain_sha256 in kit.ini must be 64 lowercase hexadecimal digits";
  const std::string no_file = "toolchain_url names no file (kit.ini)";
  const std::string host = server_.url("");
  struct Case {
    std::string url, sha256, error;
  } cases[] = {
      {host + "/files/cc.zip", upper, bad_digest},
      {host + "/files/cc.zip", digest.substr(1), bad_digest},
      {host + "/files/cc.zip", digest.substr(1) + "g", bad_digest},
      {host + "/files/cc.zip", " " + digest, bad_digest},
      {host, digest, no_file},
      {host + "/", digest, no_file},
      {host + "/files/?name=cc.zip", digest, no_file},
      {host + "/files/..", digest, no_file},
      {host + "/files/a:b.zip", digest, no_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.sha256);
    kit_.toolchain_url = c.url;
    kit_.toolchain_sha256 = c.sha256;
    std::string error;
    EXPECT_FALSE(get(error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(fs::exists(kit_.dir + "/downloads"));
  }
  EXPECT_FALSE(fs::exists(builder_.log_path));
}

// The archive is named by the address's last path segment, without its
// query or fragment (a '?' is no file name on Windows).
TEST_F(ToolchainTest, TheArchiveNameLeavesOutQueryAndFragment) {
  ASSERT_NO_FATAL_FAILURE(serve({{"cc-2/bin/other", "x", 0755}}));  // no compiler: the archive stays
  kit_.toolchain_url += "?token=a/b&x=1#part";
  std::string error;
  EXPECT_FALSE(get(error));
  EXPECT_EQ(error, "the compiler download does not contain " + kit_.compiler);
  Lines names;
  for (const auto& entry : fs::directory_iterator(kit_.dir + "/downloads")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, Lines{"cc.zip"});
}

// An archive that cannot be read to its end is not taken for a damaged
// download: it stays.
TEST_F(ToolchainTest, AnUnreadableArchiveIsKept) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
  fs::create_directories(archive());  // opens, but reading fails
  std::string error;
  EXPECT_FALSE(get(error));
  EXPECT_EQ(error, "cannot read " + archive());
  EXPECT_TRUE(fs::is_directory(archive()));
}

// The download stops past twice the kit's size and 64 MB, and a cancel is
// seen while the server stalls.
TEST_F(ToolchainTest, TheDownloadIsBoundedAndCancelledWhileStalled) {
  ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder, "/endless/"));
  kit_.toolchain_size_mb = 1;
  std::string error;
  EXPECT_FALSE(get(error));
  EXPECT_EQ(error, "download failed: the server sent more than 66 MB");
  EXPECT_TRUE(fs::is_empty(kit_.dir + "/downloads"));

  kit_.toolchain_url = server_.url("/stall/cc.zip");
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancelled_at = std::chrono::steady_clock::now();
    cancel_ = true;
  });
  EXPECT_FALSE(get(error));
  const auto returned = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_EQ(error, "download failed: cancelled");
  EXPECT_LT(std::chrono::duration<double>(returned - cancelled_at).count(), 1.0);
  EXPECT_TRUE(fs::is_empty(kit_.dir + "/downloads"));
}

// The unpacked folder replaces the toolchain folder as a whole. What was
// there is removed only when an earlier unpacking made it; anything else is
// kept beside it. Unpacking folders a killed run left are cleared, others
// of that name are not. A trailing slash changes nothing.
TEST_F(ToolchainTest, OnlyWhatUnpackingMadeIsEverRemoved) {
  struct Case {
    const char* what;
    std::string dir_suffix;  // appended to toolchain_dir
    bool earlier_unpacked;   // the folder there was made by an earlier unpacking
    bool hand_made;          // a folder of the user's is there
  } cases[] = {
      {"nothing there, trailing slash", "/", false, false},
      {"an earlier unpacking", "", true, false},
      {"a folder of the user's, trailing slash", "/", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(kit_.dir);
    ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
    const std::string dir = kit_.toolchain_dir;
    if (c.earlier_unpacked) {
      std::string error;
      ASSERT_TRUE(get(error)) << error;
      fs::remove(kit_.compiler);  // now it must be fetched again
      ASSERT_NO_FATAL_FAILURE(serve(kOneTopFolder));
    }
    if (c.hand_made) write_text(dir + "/mine.txt", "the user's");
    write_text(dir + ".unpacking-0000aaaa/.tinlantern-unpacked", "");  // left by a killed run
    write_text(dir + ".unpacking-0000bbbb/notes.txt", "not made by unpacking");
    kit_.toolchain_dir = dir + c.dir_suffix;
    std::string error;
    EXPECT_TRUE(get(error)) << error;
    kit_.toolchain_dir = dir;
    EXPECT_TRUE(fs::exists(kit_.compiler));
    EXPECT_FALSE(fs::exists(dir + "/mine.txt"));
    EXPECT_EQ(siblings(".unpacking-"), Lines{"toolchain.unpacking-0000bbbb"});
    const Lines previous = siblings(".previous-");
    if (c.hand_made) {
      ASSERT_EQ(previous.size(), 1u);
      EXPECT_EQ(read_text(kit_.dir + "/" + previous[0] + "/mine.txt"), "the user's");
      EXPECT_EQ(build_log_lines(builder_.log_path).back(),
                "the previous " + dir + " is kept as " + kit_.dir + "/" + previous[0]);
    } else {
      EXPECT_EQ(previous, Lines{});
    }
  }
}

}  // namespace
