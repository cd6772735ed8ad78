#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "platform/folder_lock.h"
#include "platform/program.h"
#include "tests/launcher/install_folder.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/disc_builder.h"
#include "tests/support/gcz_writer.h"

namespace {

using gc::VerifyStatus;
using launcher::LauncherApp;
using launcher::MenuItem;
using launcher::TaskKind;
using tl::test::finish_task;
using tl::test::InstallFolder;

const char kUnverified[] =
    "Gallant Gus: Far Quest detected, but this dump's checksum is not in the known list. It may be a different "
    "revision, trimmed, or modified.";

std::vector<bool> enabled_items(LauncherApp& app) {
  std::vector<bool> enabled;
  for (int i = 0; i < launcher::kMenuItemCount; ++i) enabled.push_back(app.is_enabled(static_cast<MenuItem>(i)));
  return enabled;
}

std::string path_field(const LauncherApp& app) { return std::string(app.path_buffer); }

// A second disc of the game, different from small_disc in one file.
tl::test::DiscRecipe other_disc() {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.files[1].data = {'s', 'p', 'e', 'e', 'd', '=', '9', '\n'};
  return recipe;
}

struct AppTest : ::testing::Test {
  InstallFolder folder;
  std::string image = folder.path("disc.iso");
  std::string digest = folder.write_image("disc.iso", tl::test::small_disc());

  void list_image() { folder.write_text("known_dumps.txt", "GQXE7W|" + digest + "|USA 1.0\n"); }

  // A plain image that the hash takes a while to get through: the fixture
  // disc followed by zeros up to the full disc size (sparse on disk).
  std::string write_big_image() {
    std::string big = folder.path("big.iso");
    folder.write_image("big.iso", tl::test::small_disc());
    std::filesystem::resize_file(platform::path_from_utf8(big), tl::test::kFullDiscSize);
    return big;
  }

  void verify(LauncherApp& app, const std::string& path) {
    app.verify_path(path);
    ASSERT_TRUE(finish_task(app));
  }
};

TEST_F(AppTest, EmptyFolderOffersOnlyTheDiscChoiceAndTheOptions) {
  InstallFolder empty;
  {
    LauncherApp app(empty.root);
    EXPECT_EQ(app.exe_dir, empty.root);
    EXPECT_EQ(app.ini_path, empty.root + "/launcher.ini");
    EXPECT_EQ(app.game_data_dir, empty.root + "/game_data");
    EXPECT_FALSE(app.kit_ok);
    EXPECT_FALSE(app.kit_downloads_compiler());
    EXPECT_TRUE(app.known_dumps.empty());
    EXPECT_EQ(path_field(app), "");
    EXPECT_FALSE(app.has_result);
    EXPECT_TRUE(app.settings.close_on_launch);
    EXPECT_EQ(enabled_items(app), (std::vector<bool>{false, true, false, true, true, true}));
    EXPECT_EQ(app.focus, static_cast<int>(MenuItem::SelectDisc));
    EXPECT_EQ(app.progress_total.load(), 1u);
    // Stale activations do nothing.
    app.activate(MenuItem::Play);
    app.activate(MenuItem::Install);
    EXPECT_EQ(app.task.load(), TaskKind::None);
    EXPECT_EQ(app.message, "");
    EXPECT_EQ(app.game_exe_target(), empty.root + "/TinLantern-Game" + platform::exe_suffix());
  }
  EXPECT_FALSE(empty.exists("launcher.ini"));  // nothing changed, nothing written
}

TEST_F(AppTest, VerificationOfPlainAndCompressedImagesIsRemembered) {
  list_image();
  const std::vector<uint8_t> other = tl::test::build_disc_bytes(other_disc());
  const std::string other_digest = InstallFolder::digest(other);
  ASSERT_TRUE(tl::test::write_ciso(other, folder.path("disc.ciso")));
  ASSERT_TRUE(tl::test::write_gcz(other, folder.path("disc.gcz")));
  struct Case {
    std::string path;
    VerifyStatus status;
    std::string message;
    std::string sha1;
  };
  const std::vector<Case> cases = {
      {image, VerifyStatus::Verified, "Verified: USA 1.0", digest},
      {folder.path("disc.ciso"), VerifyStatus::Unverified,
       std::string(kUnverified) + " (CISO/GCZ files are often scrubbed, which changes the checksum but not the game.)",
       other_digest},
      {folder.path("disc.gcz"), VerifyStatus::Unverified,
       std::string(kUnverified) + " (CISO/GCZ files are often scrubbed, which changes the checksum but not the game.)",
       other_digest},
  };
  LauncherApp app(folder.root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A dropped file while idle goes straight to verification.
    app.on_file_dropped(c.path);
    EXPECT_EQ(path_field(app), c.path);
    ASSERT_TRUE(finish_task(app));
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_TRUE(app.has_result);
    EXPECT_EQ(app.result.status, c.status);
    EXPECT_EQ(app.message, c.message);
    EXPECT_FALSE(app.message_is_error);
    EXPECT_EQ(app.progress_done.load(), app.progress_total.load());
    EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(c.path, c.sha1, "GQXE7W", false));
  }
  EXPECT_EQ(enabled_items(app), (std::vector<bool>{false, true, true, true, true, true}));
}

TEST_F(AppTest, RejectedImagesLeaveTheSettingsAlone) {
  folder.write_text("game_data/sys/main.dol", "x");
  const std::string previous = InstallFolder::ini(image, digest, "GQXE7W", true);
  folder.write_text("launcher.ini", previous);
  tl::test::DiscRecipe wrong = tl::test::small_disc();
  wrong.id = "RPGE01";
  wrong.title = "Unrelated";
  folder.write_image("wrong.iso", wrong);
  struct Case {
    std::string path;
    VerifyStatus status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {folder.path("wrong.iso"), VerifyStatus::WrongGame, "This disc is \"Unrelated\" (RPGE01), not Gallant Gus: Far Quest."},
      {folder.path("absent.iso"), VerifyStatus::NotValid, "Could not open file: " + folder.path("absent.iso")},
  };
  LauncherApp app(folder.root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    verify(app, c.path);
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_EQ(app.result.status, c.status);
    EXPECT_EQ(app.message, c.message);
    EXPECT_TRUE(app.message_is_error);
    EXPECT_TRUE(app.settings.installed);
    EXPECT_EQ(app.settings.rom_path, image);
    EXPECT_EQ(folder.read_text("launcher.ini"), previous);
  }
  // Installed without a build kit: still playable, Install still offered.
  EXPECT_EQ(enabled_items(app), (std::vector<bool>{true, true, false, true, true, true}));
}

TEST_F(AppTest, InstallWithoutBuildKitCopiesAndReportsTheMissingGame) {
  list_image();
  LauncherApp app(folder.root);
  verify(app, image);
  app.activate(MenuItem::Install);
  EXPECT_NE(app.task.load(), TaskKind::None);
  EXPECT_EQ(enabled_items(app), (std::vector<bool>{false, false, false, true, true, true}));
  ASSERT_TRUE(finish_task(app));
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_EQ(app.message, "Game data installed.");
    EXPECT_FALSE(app.message_is_error);
    EXPECT_TRUE(app.settings.installed);
  }
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", true));
  EXPECT_EQ(folder.read_text("game_data/files/data/config.txt"), "speed=3\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.fs_path("game_data/sys/main.dol")));
  EXPECT_EQ(enabled_items(app), (std::vector<bool>{true, true, true, true, true, true}));

  app.activate(MenuItem::Play);
  std::lock_guard<std::mutex> lock(app.state_mutex);
  EXPECT_EQ(app.message, std::string("TinLantern-Game") + platform::exe_suffix() +
                             " was not found next to the launcher. The game executable is not part of the launcher "
                             "download (it would contain code converted from the game); place it in this folder to "
                             "play.");
  EXPECT_TRUE(app.message_is_error);
  EXPECT_FALSE(app.quit_requested);
}

// Verifying another disc remembers it and keeps the installed pair, which
// still plays, until an install replaces it (a cancelled one does not).
TEST_F(AppTest, AnotherDiscKeepsTheInstalledGameUntilAnInstallReplacesIt) {
  folder.write_image("other.iso", other_disc());
  const std::string other = folder.path("other.iso");
  const std::string other_digest = InstallFolder::digest(tl::test::build_disc_bytes(other_disc()));
  LauncherApp app(folder.root);
  verify(app, image);
  app.start_install();
  ASSERT_TRUE(finish_task(app));
  ASSERT_TRUE(app.settings.installed);
  const std::vector<bool> installed_items = {true, true, true, true, true, true};

  verify(app, image);
  EXPECT_TRUE(app.settings.installed);
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", true));

  const std::string from_previous =
      InstallFolder::ini(other, other_digest, "GQXE7W", true) + "installed_sha1=" + digest + "\n";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "verified" : "install cancelled");
    verify(app, other);
    if (round == 1) {
      app.start_install();
      app.cancel_requested = true;
      ASSERT_TRUE(finish_task(app));
      EXPECT_EQ(app.message, "Install failed: Cancelled.");
    }
    EXPECT_EQ(folder.read_text("launcher.ini"), from_previous);
    EXPECT_EQ(folder.read_text("game_data/files/data/config.txt"), "speed=3\n");
    EXPECT_EQ(enabled_items(app), installed_items);
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_TRUE(app.settings.installed);
    EXPECT_TRUE(app.installed_from_previous_disc_locked());
  }
  // A new start reads it the same way.
  {
    LauncherApp again(folder.root);
    std::lock_guard<std::mutex> lock(again.state_mutex);
    EXPECT_TRUE(again.settings.installed);
    EXPECT_TRUE(again.installed_from_previous_disc_locked());
  }
  // The first image again: the installed pair is its own once more.
  verify(app, image);
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", true));
  EXPECT_FALSE(app.installed_from_previous_disc_locked());

  // The other disc installed: it replaces the pair, and is the installed one.
  verify(app, other);
  app.start_install();
  ASSERT_TRUE(finish_task(app));
  EXPECT_EQ(app.message, "Game data installed.");
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(other, other_digest, "GQXE7W", true));
  EXPECT_EQ(folder.read_text("game_data/files/data/config.txt"), "speed=9\n");
  EXPECT_FALSE(app.installed_from_previous_disc_locked());
}

TEST_F(AppTest, RememberedDiscIsRebuiltFromTheStoredDigest) {
  // The stored digest is not the image's real one: a result that names it
  // proves that nothing was hashed.
  const std::string listed = std::string(40, 'a');
  folder.write_text("known_dumps.txt", "GQXE7W|" + listed + "|First\nGQXE7W|" + listed + "|Last\n");
  struct Case {
    const char* name;
    std::string sha1;
    bool image_present;
    bool dol_present;
    bool has_result;
    VerifyStatus status;
    std::string label;
    bool installed;
  };
  const std::vector<Case> cases = {
      {"listed digest", listed, true, true, true, VerifyStatus::Verified, "Last", true},
      {"unlisted digest", std::string(40, 'b'), true, true, true, VerifyStatus::Unverified, "", true},
      {"image deleted", listed, false, true, false, VerifyStatus::NotValid, "", true},
      {"main.dol missing", listed, true, false, false, VerifyStatus::NotValid, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFolder f;
    std::filesystem::copy_file(folder.fs_path("known_dumps.txt"), f.fs_path("known_dumps.txt"));
    const std::string rom = f.path("remembered.iso");
    if (c.image_present) f.write_image("remembered.iso", tl::test::small_disc());
    if (c.dol_present) f.write_text("game_data/sys/main.dol", "dol");
    const std::string ini = InstallFolder::ini(rom, c.sha1, "GQXE7W", true);
    f.write_text("launcher.ini", ini);

    LauncherApp app(f.root);
    EXPECT_EQ(app.task.load(), TaskKind::None);
    EXPECT_EQ(app.progress_done.load(), 0u);
    EXPECT_EQ(path_field(app), rom);
    EXPECT_EQ(app.settings.installed, c.installed);
    EXPECT_EQ(app.has_result, c.has_result);
    if (c.has_result) {
      EXPECT_EQ(app.result.status, c.status);
      EXPECT_EQ(app.result.message, gc::status_name(c.status));
      EXPECT_EQ(app.result.label, c.label);
      EXPECT_EQ(app.result.sha1, c.sha1);
      EXPECT_EQ(app.result.header.id, "GQXE7W");
      EXPECT_EQ(app.result.header.title, "Gallant Gus: Far Quest");
      EXPECT_EQ(app.result.format, "");
    }
    EXPECT_EQ(app.message, "");
    EXPECT_EQ(f.read_text("launcher.ini"), ini);  // only read, not written
  }
}

TEST_F(AppTest, CancelWhileHashingKeepsTheRememberedDiscAndIgnoresDrops) {
  const std::string previous = InstallFolder::ini(image, digest, "GQXE7W", false);
  folder.write_text("launcher.ini", previous);
  const std::string big = write_big_image();
  LauncherApp app(folder.root);
  app.verify_path(big);
  ASSERT_TRUE(tl::test::wait_until([&] { return app.progress_done.load() > 0 || app.task.load() == TaskKind::None; }));
  ASSERT_EQ(app.task.load(), TaskKind::Verify);
  // Neither a drop nor the field starts anything while a task runs.
  app.on_file_dropped(image);
  app.verify_path(image);
  EXPECT_EQ(path_field(app), big);
  EXPECT_FALSE(app.is_enabled(MenuItem::SelectDisc));
  app.cancel_requested = true;
  ASSERT_TRUE(finish_task(app));
  EXPECT_LT(app.progress_done.load(), app.progress_total.load());
  EXPECT_EQ(app.progress_total.load(), tl::test::kFullDiscSize);
  std::lock_guard<std::mutex> lock(app.state_mutex);
  EXPECT_EQ(app.result.status, VerifyStatus::NotValid);
  EXPECT_EQ(app.message, "Cancelled while hashing.");
  EXPECT_TRUE(app.message_is_error);
  EXPECT_EQ(app.settings.rom_path, image);
  EXPECT_EQ(folder.read_text("launcher.ini"), previous);
}

TEST_F(AppTest, FailedOrCancelledCopyKeepsTheInstalledState) {
  LauncherApp app(folder.root);
  verify(app, image);
  app.start_install();
  app.cancel_requested = true;  // seen at the first progress report
  ASSERT_TRUE(finish_task(app));
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_EQ(app.message, "Install failed: Cancelled.");
    EXPECT_TRUE(app.message_is_error);
    EXPECT_FALSE(app.settings.installed);
    EXPECT_LT(app.progress_done.load(), app.progress_total.load());
  }
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", false));
  // The half-made copy is gone; no game_data was ever made.
  EXPECT_FALSE(folder.exists("game_data.new"));
  EXPECT_FALSE(folder.exists("game_data"));

  std::filesystem::remove(platform::path_from_utf8(image));
  app.start_install();
  ASSERT_TRUE(finish_task(app));
  std::lock_guard<std::mutex> lock(app.state_mutex);
  EXPECT_EQ(app.message, "Install failed: Could not open file: " + image);
  EXPECT_TRUE(app.message_is_error);
  EXPECT_FALSE(app.settings.installed);
}

// Reinstall without a build kit: the new copy replaces the old files only
// once it is complete; a cancelled or failed one leaves them and `installed`
// as they were, and leftovers of a killed run go at the next install.
TEST_F(AppTest, ReinstallReplacesTheFilesOnlyWhenTheCopyIsComplete) {
  list_image();
  LauncherApp app(folder.root);
  verify(app, image);
  app.start_install();
  ASSERT_TRUE(finish_task(app));
  ASSERT_TRUE(app.settings.installed);
  folder.write_text("game_data/files/data/config.txt", "from the first install\n");
  folder.write_text("game_data/files/only_old.txt", "old\n");

  app.start_install();
  app.cancel_requested = true;
  ASSERT_TRUE(finish_task(app));
  EXPECT_EQ(app.message, "Install failed: Cancelled.");
  EXPECT_TRUE(app.settings.installed);
  EXPECT_EQ(folder.read_text("game_data/files/data/config.txt"), "from the first install\n");
  EXPECT_FALSE(folder.exists("game_data.new"));
  EXPECT_EQ(enabled_items(app), (std::vector<bool>{true, true, true, true, true, true}));

  // What a killed run leaves: a half copy, an old executable's ".new".
  folder.write_text("game_data.new/files/half.bin", "half");
  folder.write_text(std::string("TinLantern-Game") + platform::exe_suffix() + ".new", "half linked");
  app.start_install();
  ASSERT_TRUE(finish_task(app));
  EXPECT_EQ(app.message, "Game data installed.");
  EXPECT_FALSE(app.message_is_error);
  EXPECT_EQ(folder.read_text("game_data/files/data/config.txt"), "speed=3\n");
  EXPECT_FALSE(folder.exists("game_data/files/only_old.txt"));
  for (const std::string& name : {std::string("game_data.new"), std::string("game_data.old"),
                                  std::string("game_data.swap"),
                                  std::string("TinLantern-Game") + platform::exe_suffix() + ".new"}) {
    EXPECT_FALSE(folder.exists(name)) << name;
  }
}

TEST_F(AppTest, DestructionCancelsAndJoinsTheRunningTask) {
  const std::string big = write_big_image();
  {
    LauncherApp app(folder.root);
    app.verify_path(big);
    ASSERT_EQ(app.task.load(), TaskKind::Verify);
  }
  // A finished hash would have remembered the image; the cancelled one wrote
  // nothing.
  EXPECT_FALSE(folder.exists("launcher.ini"));
}

TEST_F(AppTest, ProgressReportsAreStoredForTheScreen) {
  LauncherApp app(folder.root);
  EXPECT_TRUE(app.on_disc_progress(5, 0));
  EXPECT_EQ(app.progress_done.load(), 5u);
  EXPECT_EQ(app.progress_total.load(), 1u);
  EXPECT_TRUE(app.on_disc_progress(3, 8));
  EXPECT_EQ(app.progress_total.load(), 8u);
  app.cancel_requested = true;
  EXPECT_FALSE(app.on_disc_progress(4, 8));

  const std::vector<std::pair<double, uint64_t>> fractions = {
      {0.4567, 456}, {0.0, 0}, {1.0, 1000}, {-0.5, 0}, {1.7, 1000}, {std::nan(""), 0}};
  for (const auto& [fraction, thousandths] : fractions) {
    app.on_build_progress("compiling 3/9", fraction);
    EXPECT_EQ(app.progress_done.load(), thousandths) << fraction;
  }
  EXPECT_EQ(app.step_text, "compiling 3/9");
}

// A path is never cut: one longer than the path field holds is refused with
// a clear message before anything starts, so nothing is verified in part.
// Only a remembered path of a hand-written launcher.ini can be longer: the
// field shows it cut, and the whole path is kept and used.
TEST_F(AppTest, PathsLongerThanTheFieldAreRefusedNotCut) {
  folder.write_text("launcher.ini", InstallFolder::ini(image, digest, "GQXE7W", false));
  const std::string long_path = folder.root + "/" + std::string(1500, 'p') + ".iso";
  {
    LauncherApp app(folder.root);
    app.verify_path(long_path);
    EXPECT_EQ(app.task.load(), TaskKind::None);
    EXPECT_EQ(path_field(app), image);
    EXPECT_FALSE(app.has_result);
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_EQ(app.message, "The path is too long (" + std::to_string(long_path.size()) + " bytes; at most 1023).");
    EXPECT_TRUE(app.message_is_error);
  }
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", false));

  folder.write_text("launcher.ini", "rom_path=" + long_path + "\n");
  LauncherApp app(folder.root);
  EXPECT_EQ(path_field(app), long_path.substr(0, 1023));
  EXPECT_EQ(app.settings.rom_path, long_path);
}

// What is accepted is remembered as an absolute path, so that a later run
// started from another folder finds the same image; a path that launcher.ini
// could not hold as one line is refused.
TEST_F(AppTest, AcceptedPathsAreAbsoluteAndFitOneLine) {
  list_image();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.temp.path());
  {
    // The image in the system's own form of the current folder's path.
    const std::string absolute = platform::path_to_utf8(std::filesystem::current_path() / "disc.iso");
    LauncherApp app(folder.root);
    verify(app, "disc.iso");
    std::filesystem::current_path(before);
    EXPECT_EQ(app.message, "Verified: USA 1.0");
    EXPECT_EQ(path_field(app), "disc.iso");  // the field keeps what was typed
    EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(absolute, digest, "GQXE7W", false));
  }
  std::filesystem::current_path(before);
  const std::string previous = folder.read_text("launcher.ini");
  for (const std::string& path : {image + "\ninstalled=1", folder.root + "/a\rb.iso"}) {
    SCOPED_TRACE(path);
    LauncherApp app(folder.root);
    app.verify_path(path);
    EXPECT_EQ(app.task.load(), TaskKind::None);
    EXPECT_EQ(app.message, "The path holds a line break or a NUL character; it cannot be remembered.");
    EXPECT_TRUE(app.message_is_error);
    EXPECT_EQ(folder.read_text("launcher.ini"), previous);
  }
}

// Settings that cannot be written: the reason is the one error line, the
// state stays in memory, the file as it was.
TEST_F(AppTest, SettingsThatCannotBeSavedSayWhyAndKeepTheState) {
  list_image();
  folder.write_text("launcher.ini/blocked", "a folder where the settings would be written");
  LauncherApp app(folder.root);
  verify(app, image);
  const std::string failed = "cannot save settings: " + app.ini_path + " (";
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_EQ(app.message.rfind(failed, 0), 0u) << app.message;
    EXPECT_EQ(app.message.find('\n'), std::string::npos);
    EXPECT_TRUE(app.message_is_error);
    EXPECT_EQ(app.settings.rom_path, image);
    EXPECT_EQ(app.result.status, VerifyStatus::Verified);
  }
  app.activate(MenuItem::Fullscreen);
  EXPECT_TRUE(app.settings.fullscreen);
  EXPECT_EQ(app.message.rfind(failed, 0), 0u) << app.message;
  EXPECT_EQ(folder.read_text("launcher.ini/blocked"), "a folder where the settings would be written");
}

// One task at a time in an installation folder, whichever program runs it:
// a second one is refused at once and touches nothing.
TEST_F(AppTest, ASecondTaskInTheSameFolderIsRefused) {
  list_image();
  const std::string previous = InstallFolder::ini(image, digest, "GQXE7W", false);
  folder.write_text("launcher.ini", previous);
  const std::string big = write_big_image();
  LauncherApp first(folder.root);
  LauncherApp second(folder.root);
  first.verify_path(big);
  ASSERT_EQ(first.task.load(), TaskKind::Verify);
  second.verify_path(image);
  EXPECT_EQ(second.task.load(), TaskKind::None);
  {
    std::lock_guard<std::mutex> lock(second.state_mutex);
    EXPECT_EQ(second.message, "another Tin Lantern task is running in this folder");
    EXPECT_TRUE(second.message_is_error);
  }
  second.message.clear();
  second.start_install();
  EXPECT_EQ(second.task.load(), TaskKind::None);
  EXPECT_EQ(second.message, "another Tin Lantern task is running in this folder");
  EXPECT_FALSE(folder.exists("game_data.new"));
  EXPECT_EQ(folder.read_text("launcher.ini"), previous);

  first.cancel_requested = true;
  ASSERT_TRUE(finish_task(first));
  verify(second, image);  // the folder is free again
  EXPECT_EQ(second.message, "Verified: USA 1.0");
}

// launcher.ini is read again under the folder's lock before every change:
// an idle launcher's toggle keeps what another run saved since it started,
// and waits for no one but gives way to another run's task.
TEST_F(AppTest, ATogglePreservesWhatAnotherRunSaved) {
  LauncherApp idle(folder.root);
  const std::string saved_elsewhere = InstallFolder::ini(image, digest, "GQXE7W", true);
  folder.write_text("game_data/sys/main.dol", "dol");
  folder.write_text("launcher.ini", saved_elsewhere);
  idle.activate(MenuItem::Fullscreen);
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", true, true, true));
  EXPECT_TRUE(idle.settings.installed);

  {
    // Another run's task holds the folder: the toggle changes nothing.
    platform::FolderLock other_task;
    std::string error;
    ASSERT_EQ(other_task.try_lock(folder.root, error), platform::FolderLock::Result::Taken) << error;
    idle.activate(MenuItem::CloseOnLaunch);
    EXPECT_TRUE(idle.settings.close_on_launch);
    EXPECT_EQ(idle.message, "another Tin Lantern task is running in this folder; the setting was not changed");
    EXPECT_TRUE(idle.message_is_error);
    EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", true, true, true));
  }
  {
    // A running game holds it shared: toggles go on.
    platform::FolderLock game;
    std::string error;
    ASSERT_EQ(game.try_lock_shared(folder.root, error), platform::FolderLock::Result::Taken) << error;
    idle.activate(MenuItem::CloseOnLaunch);
    EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", true, false, true));
  }
}

// While the game runs (it holds the folder's lock shared), nothing replaces
// its files or executable: install and build say so and change nothing. A
// verification, which only reads the disc, goes on.
TEST_F(AppTest, NoInstallOrBuildBesideARunningGame) {
  list_image();
  LauncherApp app(folder.root);
  verify(app, image);
  app.start_install();
  ASSERT_TRUE(finish_task(app));
  ASSERT_TRUE(app.settings.installed);
  const std::string settings = folder.read_text("launcher.ini");

  platform::FolderLock game;
  std::string error;
  ASSERT_EQ(game.try_lock_shared(folder.root, error), platform::FolderLock::Result::Taken) << error;
  // (A build, which needs a build kit: tinlantern_reinstall_posix_test.)
  app.activate(MenuItem::Install);
  EXPECT_EQ(app.task.load(), TaskKind::None);
  EXPECT_EQ(app.message, "the game is running; close it first");
  EXPECT_TRUE(app.message_is_error);
  EXPECT_FALSE(folder.exists("game_data.new"));
  EXPECT_EQ(folder.read_text("launcher.ini"), settings);
  verify(app, image);
  EXPECT_EQ(app.message, "Verified: USA 1.0");
  game.unlock();
  app.activate(MenuItem::Install);
  ASSERT_TRUE(finish_task(app));
  EXPECT_EQ(app.message, "Game data installed.");
}

TEST_F(AppTest, OptionsAreToggledAndWrittenAtOnce) {
  LauncherApp app(folder.root);
  app.activate(MenuItem::Fullscreen);
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini("", "", "", false, true, true));
  app.activate(MenuItem::CloseOnLaunch);
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini("", "", "", false, false, true));
  app.activate(MenuItem::Fullscreen);
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini("", "", "", false, false, false));
  EXPECT_FALSE(app.quit_requested);
  app.activate(MenuItem::Quit);
  EXPECT_TRUE(app.quit_requested);
}

}  // namespace
