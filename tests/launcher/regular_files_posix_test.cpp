// A FIFO or a device where a disc image or a settings file is expected: the
// launcher's core starts, verifies and installs without waiting on it, and
// says "not a regular file" with its path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "launcher/app.h"
#include "launcher/builder/kit.h"
#include "launcher/settings.h"
#include "tests/launcher/install_folder.h"

namespace {

using launcher::LauncherApp;
using launcher::TaskKind;
using tl::test::InstallFolder;

// Each case must end at once: a read that waited for a FIFO's writer would
// hang the test, so the time is bounded too.
struct NotRegular : ::testing::Test {
  InstallFolder folder;
  std::string fifo = folder.path("fifo");
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  NotRegular() { EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }
  ~NotRegular() override {
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  // A name in the folder standing for the FIFO, or for an endless device.
  std::string link_to(const std::string& name, const std::string& target) {
    std::filesystem::create_symlink(target, folder.fs_path(name));
    return folder.path(name);
  }
};

TEST_F(NotRegular, DiscImagesAreRefusedByName) {
  const std::string device = link_to("zero.iso", "/dev/zero");
  for (const std::string& image : {fifo, device}) {
    SCOPED_TRACE(image);
    // Remembered as the installed disc: the start does not wait on it.
    folder.write_text("game_data/sys/main.dol", "dol");
    folder.write_text("launcher.ini", InstallFolder::ini(image, std::string(40, 'a'), "GQXE7W", true));
    LauncherApp app(folder.root);
    EXPECT_FALSE(app.has_result);
    app.verify_path(image);
    ASSERT_TRUE(tl::test::finish_task(app));
    EXPECT_EQ(app.message, "not a regular file: " + image);
    EXPECT_TRUE(app.message_is_error);
    app.start_install();
    ASSERT_TRUE(tl::test::finish_task(app));
    EXPECT_EQ(app.message, "Install failed: not a regular file: " + image);
  }
}

TEST_F(NotRegular, SettingsFilesAreRefusedByName) {
  for (const std::string& target : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(target);
    std::filesystem::remove(folder.fs_path("launcher.ini"));
    std::filesystem::remove_all(folder.fs_path("build-kit"));
    const std::string ini = link_to("launcher.ini", target);
    std::filesystem::create_directories(folder.fs_path("build-kit"));
    const std::string kit_ini = link_to("build-kit/kit.ini", target);

    LauncherApp app(folder.root);
    EXPECT_EQ(app.message, "cannot read settings: not a regular file: " + ini);
    EXPECT_TRUE(app.message_is_error);
    EXPECT_FALSE(app.kit_ok);
    builder::BuildKit kit;
    std::string error;
    EXPECT_FALSE(builder::load_build_kit(folder.path("build-kit"), kit, error));
    EXPECT_EQ(error, "not a regular file: " + kit_ini);
    // Saving puts a file in the link's place; the FIFO or device is not
    // written to.
    app.activate(launcher::MenuItem::Fullscreen);
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(folder.fs_path("launcher.ini"))));
  }
}

// A FIFO as the install journal: not waited on, and the folders decide (here
// the previous game's files are put back).
TEST_F(NotRegular, AJournalThatIsAFifoIsDecidedByTheFolders) {
  folder.write_text("game_data.old/sys/main.dol", "old dol");
  ASSERT_EQ(::mkfifo(folder.path("game_data.swap").c_str(), 0600), 0);
  LauncherApp app(folder.root);
  EXPECT_FALSE(app.message_is_error);
  EXPECT_EQ(app.message, "the install journal is damaged: cannot read " + folder.path("game_data.swap") +
                             " (not a regular file); the previous game's files were put back from " +
                             folder.path("game_data.old") + " into " + folder.path("game_data") + ".");
  EXPECT_EQ(folder.read_text("game_data/sys/main.dol"), "old dol");
  EXPECT_FALSE(folder.exists("game_data.swap"));
}

}  // namespace
