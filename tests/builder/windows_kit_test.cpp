// The Windows build kit's toolchain (kit/windows/kit.ini) against a stand-in
// archive laid out as LLVM MinGW 20250430 (UCRT, x86-64) is: one top folder,
// the compiler drivers in bin/, the other targets' folders and share/ that
// the kit leaves out, lib/clang/ that it keeps. The real archive cannot be
// fetched here; its address and digest are checked as the kit states them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/builder/game_builder.h"
#include "launcher/builder/kit.h"
#include "tests/builder/build_test_support.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tl::test::build::build_log_lines;
using tl::test::build::ProgressLog;
using tl::test::build::write_text;
using tl::test::build::ZipItem;

constexpr const char* kTop = "llvm-mingw-20250430-ucrt-x86_64/";
constexpr const char* kDigest = "fc98793537a5c61b159a366c61c7e6eba1a4bb4835ab69bc3683c8373f62105c";

// The layout of the release archive, with a few files in each folder.
std::vector<ZipItem> stand_in_items() {
  std::vector<ZipItem> items;
  for (const char* name :
       {"bin/x86_64-w64-mingw32-clang++.exe", "bin/x86_64-w64-mingw32-clang.exe", "bin/clang.exe", "bin/ld.lld.exe",
        "bin/libc++.dll", "lib/clang/20/include/stddef.h", "lib/clang/20/lib/windows/libclang_rt.builtins-x86_64.a",
        "x86_64-w64-mingw32/lib/libucrt.a", "x86_64-w64-mingw32/include/windows.h", "include/stdio.h",
        "share/doc/llvm-mingw/README.md", "aarch64-w64-mingw32/lib/libucrt.a", "armv7-w64-mingw32/lib/libucrt.a",
        "i686-w64-mingw32/lib/libucrt.a", "LICENSE.TXT"}) {
    items.push_back({std::string(kTop) + name, std::string("stand-in ") + name + "\n", 0644});
  }
  return items;
}

class WindowsKit : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(kit_dir_);
    fs::copy_file(TL_WINDOWS_KIT_INI, kit_dir_ + "/kit.ini");
    std::string error;
    ASSERT_TRUE(builder::load_build_kit(kit_dir_, kit_, error)) << error;
  }

  tl::test::TempDir temp_;
  const std::string kit_dir_ = temp_.file("build-kit");
  builder::BuildKit kit_;
};

TEST_F(WindowsKit, NamesTheReleaseByAddressAndDigest) {
  EXPECT_EQ(kit_.toolchain_url,
            "https://github.com/mstorsjo/llvm-mingw/releases/download/20250430/llvm-mingw-20250430-ucrt-x86_64.zip");
  EXPECT_EQ(kit_.toolchain_sha256, kDigest);
  EXPECT_EQ(kit_.toolchain_size_mb, 160);
  EXPECT_EQ(kit_.compiler, kit_dir_ + "/toolchain/bin/x86_64-w64-mingw32-clang++.exe");
}

// The archive laid out like the release unpacks, through the kit's own
// rules, to the compiler at the kit's compiler path, the other targets and
// the documentation left out; the kit's digest is the one it is checked
// against.
TEST_F(WindowsKit, UnpacksAnArchiveLaidOutLikeTheRelease) {
  const std::string served = temp_.file("served");
  fs::create_directories(served);
  std::string error;
  ASSERT_TRUE(tl::test::build::write_zip(served + "/llvm-mingw-20250430-ucrt-x86_64.zip", stand_in_items(), error))
      << error;
  tl::test::LoopbackServer server(served);
  ASSERT_NE(server.port(), 0) << server.error();
  builder::BuildKit kit = kit_;
  kit.toolchain_url = server.url("/files/llvm-mingw-20250430-ucrt-x86_64.zip");

  builder::GameBuilder builder;
  builder.log_path = temp_.file("build.log");
  ProgressLog progress;
  std::atomic<bool> cancel{false};
  // With the kit's digest the stand-in is refused: that digest is the one compared.
  EXPECT_FALSE(builder.get_toolchain(kit, std::ref(progress), cancel, error));
  EXPECT_EQ(error, "the downloaded compiler does not match the expected checksum; try again");
  EXPECT_FALSE(fs::exists(kit.toolchain_dir));

  kit.toolchain_sha256 = tl::test::build::python_sha256(served + "/llvm-mingw-20250430-ucrt-x86_64.zip");
  ASSERT_TRUE(builder.get_toolchain(kit, std::ref(progress), cancel, error)) << error;
  EXPECT_TRUE(kit.has_compiler());
  for (const char* kept : {"bin/clang.exe", "bin/ld.lld.exe", "lib/clang/20/include/stddef.h",
                           "x86_64-w64-mingw32/lib/libucrt.a", "include/stdio.h", "LICENSE.TXT"}) {
    EXPECT_TRUE(fs::is_regular_file(kit.toolchain_dir + "/" + kept)) << kept;
  }
  for (const char* left_out : {"share", "aarch64-w64-mingw32", "armv7-w64-mingw32", "i686-w64-mingw32",
                               "llvm-mingw-20250430-ucrt-x86_64"}) {
    EXPECT_FALSE(fs::exists(kit.toolchain_dir + "/" + left_out)) << left_out;
  }
  EXPECT_TRUE(progress.saw_prefix("Downloading the compiler (" + kit.toolchain_name + ")"));
}

}  // namespace
