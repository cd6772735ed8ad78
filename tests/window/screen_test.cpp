// The screen's rules, driven headless on a LauncherApp in an empty
// installation folder: layout, keyboard and mouse focus, the path field.
#include <imgui_internal.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "launcher/app.h"
#include "launcher/screen.h"
#include "tests/support/temp_dir.h"
#include "tests/window/gui_fixture.h"

namespace launcher::testing {
namespace {

TEST(ScreenLayoutTest, FollowsTheWorkArea) {
  struct Case {
    float w, h, header, footer, content_bottom, menu_base;
  };
  const Case cases[] = {
      {860, 560, 140, 42, 498.4f, 37.632f},          // the minimum window
      {1024, 640, 160, 48, 569.6f, 43.008f},           // the default window
      {1920, 1200, 210, 52, 1106, 50},                // both clamps at their top
      {700, 400, 120, 36, 350, 26},                   // both clamps at their bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const ScreenLayout l = screen_layout(ImVec2(0, 0), ImVec2(c.w, c.h));
    EXPECT_NEAR(l.header_height, c.header, 1e-3);
    EXPECT_NEAR(l.footer_height, c.footer, 1e-3);
    EXPECT_NEAR(l.content_bottom, c.content_bottom, 1e-3);
    EXPECT_NEAR(l.menu_min.x, 0.04f * c.w, 1e-3);
    EXPECT_NEAR(l.menu_max.x, 0.45f * c.w, 1e-3);
    EXPECT_NEAR(l.panel_min.x, 0.46f * c.w, 1e-3);
    EXPECT_NEAR(l.panel_max.x, 0.96f * c.w, 1e-3);
    EXPECT_EQ(l.menu_min.y, c.header);
    EXPECT_EQ(l.panel_max.y, l.content_bottom);
    EXPECT_NEAR(menu_base_size(l.menu_max.y - l.menu_min.y), c.menu_base, 1e-3);
  }
  // The work area need not start at the origin.
  const ScreenLayout moved = screen_layout(ImVec2(10, 20), ImVec2(860, 560));
  EXPECT_NEAR(moved.content_bottom, 518.4f, 1e-3);
  EXPECT_NEAR(moved.menu_min.x, 10 + 34.4f, 1e-3);
}

TEST(ScreenTextTest, InstallExplanationMentionsADownloadOnlyWhenTheKitFetchesOne) {
  char text[512];
  builder::BuildKit kit;
  install_explanation(kit, text, sizeof text);
  EXPECT_STREQ(text,
               "Install Game copies the game's files out of your disc (about 1.3 GB), then builds the game on this "
               "PC. Nothing from the game is ever downloaded.");
  kit.toolchain_url = "https://example.invalid/llvm-mingw.zip";
  kit.toolchain_name = "LLVM MinGW";
  kit.toolchain_size_mb = 180;
  install_explanation(kit, text, sizeof text);
  EXPECT_STREQ(text,
               "Install Game copies the game's files out of your disc (about 1.3 GB), then builds the game on this "
               "PC. The first time it downloads the free LLVM MinGW compiler (about 180 MB) from its official "
               "release. Nothing from the game is ever downloaded.");
}

class ScreenTest : public Gui {
 protected:
  tl::test::TempDir dir;
  std::unique_ptr<LauncherApp> app;

  void SetUp() override {
    Gui::SetUp();
    app = std::make_unique<LauncherApp>(dir.path().string());
    step();
  }
  void TearDown() override {
    app->task = TaskKind::None;
    app.reset();
    Gui::TearDown();
  }
  void step() {
    frame([&] { app->draw_frame(); });
  }
  void key(ImGuiKey k) {
    press(k, [&] { app->draw_frame(); });
  }
  // Moves the mouse down the column at `x` until `found`.
  template <typename Found>
  bool sweep_mouse(float x, Found&& found) {
    for (float y = 0; y < 640; y += 2) {
      ImGui::GetIO().MousePos = ImVec2(x, y);
      step();
      if (found()) return true;
    }
    return false;
  }
  std::string ini() const {
    std::ifstream in(dir.path() / "launcher.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ScreenTest, KeysMoveTheFocusOverEnabledEntriesOnly) {
  EXPECT_EQ(app->focus, 1);  // Select Disc
  key(ImGuiKey_DownArrow);
  EXPECT_EQ(app->focus, 3);  // past the disabled Install Game
  key(ImGuiKey_UpArrow);
  EXPECT_EQ(app->focus, 1);
  key(ImGuiKey_UpArrow);
  EXPECT_EQ(app->focus, 5);  // past the disabled Play, wrapping to Quit
  key(ImGuiKey_DownArrow);
  EXPECT_EQ(app->focus, 1);

  // Escape with nothing running does nothing.
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app->cancel_requested.load());
}

TEST_F(ScreenTest, WhileATaskRunsOnlyTheSettingsAndQuitTakeTheFocus) {
  app->task = TaskKind::Install;
  step();
  EXPECT_EQ(app->focus, 3);  // repaired: Select Disc is disabled now
  key(ImGuiKey_DownArrow);
  key(ImGuiKey_DownArrow);
  EXPECT_EQ(app->focus, 5);
  key(ImGuiKey_DownArrow);
  EXPECT_EQ(app->focus, 3);  // Play, Select Disc and Install skipped

  key(ImGuiKey_Enter);
  EXPECT_TRUE(app->settings.fullscreen);
  EXPECT_NE(ini().find("fullscreen=1\n"), std::string::npos) << ini();

  key(ImGuiKey_Escape);
  EXPECT_TRUE(app->cancel_requested.load());
}

TEST_F(ScreenTest, FocusJumpsToPlayOnceWhenTheGameBecomesInstalled) {
  {
    std::lock_guard<std::mutex> lock(app->state_mutex);
    app->settings.installed = true;  // without a build kit an installed game is ready
  }
  step();
  EXPECT_EQ(app->focus, 0);
  key(ImGuiKey_DownArrow);
  step();
  EXPECT_EQ(app->focus, 1);
}

TEST_F(ScreenTest, ARestingMouseLeavesTheKeyboardFocusAlone) {
  // Move the mouse down the middle of the menu column until it is over Quit.
  const ScreenLayout l = screen_layout(ImVec2(0, 0), ImVec2(1024, 640));
  const float x = (l.menu_min.x + l.menu_max.x) / 2;
  ASSERT_TRUE(sweep_mouse(x, [&] { return app->focus == 5; }));
  key(ImGuiKey_UpArrow);
  EXPECT_EQ(app->focus, 4);
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(app->focus, 4);
  ImGui::GetIO().MousePos.y += 1;
  step();
  EXPECT_EQ(app->focus, 5);

  ImGui::GetIO().MouseDown[0] = true;
  step();
  ImGui::GetIO().MouseDown[0] = false;
  EXPECT_TRUE(app->quit_requested);
}

TEST_F(ScreenTest, WhileTheDiscChooserIsOpenTheMenuWaitsForIt) {
  // The mouse over Quit, then the keyboard focus on Close On Launch.
  const ScreenLayout l = screen_layout(ImVec2(0, 0), ImVec2(1024, 640));
  ASSERT_TRUE(sweep_mouse((l.menu_min.x + l.menu_max.x) / 2, [&] { return app->focus == 5; }));
  key(ImGuiKey_UpArrow);
  ASSERT_EQ(app->focus, 4);

  app->choosing_disc = true;
  for (ImGuiKey k : {ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_Enter, ImGuiKey_Space}) key(k);
  ImGui::GetIO().MousePos.y += 1;  // the mouse moves over Quit and clicks
  ImGui::GetIO().MouseDown[0] = true;
  step();
  ImGui::GetIO().MouseDown[0] = false;
  step();
  EXPECT_EQ(app->focus, 4);
  EXPECT_FALSE(app->quit_requested);
  EXPECT_TRUE(app->settings.close_on_launch);

  // The chooser answered: the menu works again.
  app->choosing_disc = false;
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app->settings.close_on_launch);
}

TEST_F(ScreenTest, ProgressTextNamesTheStepOrTheCancelling) {
  struct Case {
    TaskKind kind;
    uint64_t done, total;
    const char* step;
    bool cancel;
    const char* text;
  };
  const Case cases[] = {
      {TaskKind::Verify, 45, 100, "", false, "Checking disc  45%"},
      {TaskKind::Install, 0, 0, "", false, "Copying the game files  0%"},
      {TaskKind::Build, 456, 1000, "Compiling 3 of 7", false, "Compiling 3 of 7  45%"},
      {TaskKind::Build, 1000, 1000, "", false, "Building the game  100%"},
      {TaskKind::Verify, 45, 100, "", true, "Cancelling..."},
      {TaskKind::Build, 456, 1000, "Compiling 3 of 7", true, "Cancelling..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    app->progress_done = c.done;
    app->progress_total = c.total;
    app->step_text = c.step;
    app->cancel_requested = c.cancel;
    char text[kProgressTextSize];
    progress_text(*app, c.kind, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(ScreenTest, ThePathFieldTakesKeysAndVerifiesItsTextUntrimmed) {
  key(ImGuiKey_DownArrow);
  ASSERT_EQ(app->focus, 3);  // Fullscreen: a leaked Enter or Space would toggle it

  // Click into the field.
  ImGuiWindow* panel = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::strncmp(w->Name, "##launcher/##panel", 18) == 0) panel = w;
  }
  ASSERT_NE(panel, nullptr);
  const ImGuiID field = panel->GetID("##rom");
  const ScreenLayout l = screen_layout(ImVec2(0, 0), ImVec2(1024, 640));
  ASSERT_TRUE(sweep_mouse(l.panel_min.x + 60, [&] { return ImGui::GetCurrentContext()->HoveredId == field; }));
  ImGui::GetIO().MouseDown[0] = true;
  step();
  ImGui::GetIO().MouseDown[0] = false;
  step();
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);

  // Enter on the empty field does nothing.
  key(ImGuiKey_Enter);
  EXPECT_EQ(app->task.load(), TaskKind::None);
  EXPECT_FALSE(app->settings.fullscreen);

  // Arrows and Space stay in the field; Enter verifies the typed spaces.
  ASSERT_TRUE(sweep_mouse(l.panel_min.x + 60, [&] { return ImGui::GetCurrentContext()->HoveredId == field; }));
  ImGui::GetIO().MouseDown[0] = true;
  step();
  ImGui::GetIO().MouseDown[0] = false;
  step();
  ImGui::GetIO().AddInputCharactersUTF8("  ");
  step();
  key(ImGuiKey_DownArrow);
  key(ImGuiKey_Space);
  EXPECT_EQ(app->focus, 3);
  EXPECT_FALSE(app->settings.fullscreen);
  key(ImGuiKey_Enter);
  app->wait_for_task();
  EXPECT_FALSE(app->settings.fullscreen);
  EXPECT_STREQ(app->path_buffer, "  ");
  std::lock_guard<std::mutex> lock(app->state_mutex);
  EXPECT_TRUE(app->has_result);
  EXPECT_EQ(app->result.status, gc::VerifyStatus::NotValid);
}

}  // namespace
}  // namespace launcher::testing
