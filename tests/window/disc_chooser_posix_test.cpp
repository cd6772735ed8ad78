// The window's disc chooser, with shell scripts standing in for zenity and
// kdialog: it runs beside the caller, its answer reaches LauncherApp through
// disc_chosen, and closing the window closes a chooser that hangs.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/disc_chooser.h"
#include "tests/launcher/install_folder.h"

namespace {

using launcher::DiscChooser;
using launcher::LauncherApp;
using launcher::MenuItem;
using launcher::TaskKind;
using tl::test::InstallFolder;
using tl::test::lines_of;

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

struct Chooser : ::testing::Test {
  InstallFolder tools;  // the only folder on PATH
  InstallFolder folder;
  std::string args_file = tools.path("args.txt");

  void write_script(const std::string& name, const std::string& body) {
    tools.write_text(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(tools.fs_path(name), std::filesystem::perms::owner_all);
  }

  // A chooser that records its arguments and answers `answer` with `code`.
  void install(const std::string& name, const std::string& answer, int code) {
    write_script(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args_file + "'\nprintf '%s\\n' '" +
                           answer + "'\nexit " + std::to_string(code) + "\n");
  }

  // The window's wiring: Select Disc opens the chooser, and the frame loop
  // hands its answer over (deliver: false when no answer came in time).
  static void connect(LauncherApp& app, DiscChooser& chooser) {
    app.open_disc_chooser = [&chooser](const std::string& title) { return chooser.open(title); };
  }
  static bool deliver(LauncherApp& app, DiscChooser& chooser) {
    std::string path, error;
    if (!tl::test::wait_until([&] { return chooser.take_answer(path, error); })) return false;
    app.disc_chosen(path, error);
    return true;
  }
};

TEST_F(Chooser, ZenityIsPreferredAndItsChoiceIsVerified) {
  folder.write_image("chosen disc.iso", tl::test::small_disc());
  install("zenity", folder.path("chosen disc.iso"), 0);
  install("kdialog", "/wrong", 0);
  ScopedEnv path("PATH", tools.root);
  DiscChooser chooser;
  LauncherApp app(folder.root);
  connect(app, chooser);
  app.activate(MenuItem::SelectDisc);
  EXPECT_TRUE(app.choosing_disc);
  ASSERT_TRUE(deliver(app, chooser));
  EXPECT_FALSE(app.choosing_disc);
  EXPECT_EQ(std::string(app.path_buffer), folder.path("chosen disc.iso"));
  ASSERT_TRUE(tl::test::finish_task(app));
  EXPECT_EQ(app.result.status, gc::VerifyStatus::Unverified);
  EXPECT_EQ(lines_of(tools.read_text("args.txt")),
            (std::vector<std::string>{
                "--file-selection", "--title=Select your Gallant Gus: Far Quest disc image",
                "--file-filter=GameCube disc image (*.iso;*.gcm;*.rvz;*.wia;*.gcz;*.ciso) | *.iso *.gcm *.rvz *.wia "
                "*.gcz *.ciso",
                "--file-filter=All files (*.*) | *.*"}));
}

TEST_F(Chooser, KdialogServesWhenZenityIsMissingAndCancelChangesNothing) {
  install("kdialog", "", 1);
  ScopedEnv path("PATH", tools.root);
  ScopedEnv home("HOME", folder.root);
  folder.write_text("launcher.ini", "rom_path=/kept.iso\n");
  DiscChooser chooser;
  LauncherApp app(folder.root);
  connect(app, chooser);
  app.activate(MenuItem::SelectDisc);
  ASSERT_TRUE(deliver(app, chooser));
  EXPECT_FALSE(app.choosing_disc);
  EXPECT_EQ(app.task.load(), TaskKind::None);
  EXPECT_EQ(std::string(app.path_buffer), "/kept.iso");
  EXPECT_EQ(app.message, "");
  EXPECT_EQ(lines_of(tools.read_text("args.txt")),
            (std::vector<std::string>{"--title", "Select your Gallant Gus: Far Quest disc image", "--getopenfilename",
                                      folder.root,
                                      "*.iso *.gcm *.rvz *.wia *.gcz *.ciso|GameCube disc image "
                                      "(*.iso;*.gcm;*.rvz;*.wia;*.gcz;*.ciso)",
                                      "*.*|All files (*.*)"}));
}

TEST_F(Chooser, WithoutAChooserThePathFieldIsNamed) {
  ScopedEnv path("PATH", tools.root);
  DiscChooser chooser;
  LauncherApp app(folder.root);
  connect(app, chooser);
  app.activate(MenuItem::SelectDisc);
  ASSERT_TRUE(deliver(app, chooser));
  EXPECT_EQ(app.task.load(), TaskKind::None);
  EXPECT_EQ(app.message, "No file chooser found (install zenity or kdialog); type the path into the field instead.");
  EXPECT_TRUE(app.message_is_error);

  install("zenity", "", 5);  // e.g. no display
  app.activate(MenuItem::SelectDisc);
  ASSERT_TRUE(deliver(app, chooser));
  EXPECT_EQ(app.message, "The file chooser " + tools.path("zenity") +
                             " failed (exit code 5); type the path into the field instead.");
}

TEST_F(Chooser, AHangingChooserLeavesTheCallerFreeAndIsClosedWithTheWindow) {
  // Records its pid (moved into place whole), then waits for the user.
  const std::string pid_file = tools.path("pid.txt");
  write_script("zenity", "echo $$ > '" + pid_file + ".part'\nmv '" + pid_file + ".part' '" + pid_file +
                             "'\nexec sleep 30\n");
  ScopedEnv path("PATH", tools.root + ":/bin:/usr/bin");
  LauncherApp app(folder.root);
  pid_t pid = 0;
  {
    DiscChooser chooser;
    connect(app, chooser);
    const auto start = std::chrono::steady_clock::now();
    app.activate(MenuItem::SelectDisc);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(app.choosing_disc);
    ASSERT_TRUE(tl::test::wait_until([&] { return tools.exists("pid.txt"); }));
    pid = std::stoi(tools.read_text("pid.txt"));

    // One chooser at a time: Select Disc and Browse do nothing while it is open.
    EXPECT_FALSE(chooser.open("second"));
    app.activate(MenuItem::SelectDisc);
    std::string answer, error;
    EXPECT_FALSE(chooser.take_answer(answer, error));
    EXPECT_TRUE(chooser.is_open());
  }
  // The window went away: the chooser was closed, promptly.
  EXPECT_TRUE(tl::test::wait_until([&] { return kill(pid, 0) != 0; }, 1000)) << "the chooser still runs";
  EXPECT_TRUE(app.choosing_disc);  // no answer was handed over
  EXPECT_EQ(app.message, "");
}

TEST_F(Chooser, SelectDiscWithoutAChooserOrDuringATaskDoesNothing) {
  LauncherApp app(folder.root);
  app.activate(MenuItem::SelectDisc);  // a front end without a chooser
  EXPECT_FALSE(app.choosing_disc);

  int opened = 0;
  app.open_disc_chooser = [&opened](const std::string&) {
    ++opened;
    return true;
  };
  app.task = TaskKind::Verify;
  app.activate(MenuItem::SelectDisc);
  app.browse_for_disc();
  EXPECT_EQ(opened, 0);
  app.task = TaskKind::None;
  app.browse_for_disc();
  app.browse_for_disc();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(app.choosing_disc);
}

}  // namespace
