// What the window keeps in textures, drawn by OpenGL in a real window (run
// in a virtual display with Mesa's software renderer): the backdrop and the
// screen's still parts laid from textures give the picture of the direct
// drawing within one unit of rounding, and the textures are drawn once per
// size and per state of the still parts.
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "launcher/backdrop_cache.h"
#include "launcher/draw.h"
#include "launcher/screen.h"
#include "launcher/style.h"
#include "launcher/video.h"

namespace launcher::testing {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 640;

class Offscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_video());
    window_ = SDL_CreateWindow("offscreen test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                               SDL_WINDOW_OPENGL);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gl_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(gl_, nullptr) << SDL_GetError();
    SDL_GL_SetSwapInterval(0);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    use_launcher_look(1.0f);
    ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    ImGui_ImplOpenGL3_Init("#version 330 core");
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext() != nullptr) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // One frame as the launcher renders it; the picture read back before the
  // swap, RGB rows from the bottom up.
  std::vector<unsigned char> frame(const std::function<void(ImDrawList*)>& draw) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
    begin_gui_frame();
    draw(ImGui::GetBackgroundDrawList());
    render_gui_frame(window_);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    SDL_GL_SwapWindow(window_);
    return pixels;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
};

// The largest difference of one colour channel between two pictures.
int largest_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  EXPECT_EQ(a.size(), b.size());
  int most = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

struct Area {
  ImVec2 p0, p1;
};

// The whole window, the smallest window's work area, and one that does not
// start at the origin.
const Area kAreas[] = {
    {ImVec2(0, 0), ImVec2(kWidth, kHeight)},
    {ImVec2(0, 0), ImVec2(860, 560)},
    {ImVec2(37, 11), ImVec2(37 + 860, 11 + 560)},
};

// The still parts of a screen over `area`, clipped a few pixels inside it as
// the screen's window clips them, with the focus on `focus`.
StillScreen still_screen(const Area& area, int focus, bool task_running) {
  StillScreen s;
  s.p0 = area.p0;
  s.p1 = area.p1;
  s.clip_min = ImVec2(area.p0.x + 4, area.p0.y + 4);
  s.clip_max = ImVec2(area.p1.x - 4, area.p1.y - 4);
  const char* labels[kMenuItemCount] = {"Play", "Select Disc", "Install Game", "Fullscreen", "Close On Launch", "Quit"};
  for (int i = 0; i < kMenuItemCount; ++i) {
    s.labels[i] = labels[i];
    s.styles[i] = i == focus ? kFancyFocused : (i == 0 || i == 2) ? kFancyDisabled : kFancyNormal;
  }
  s.values[3] = "OFF";
  s.values[4] = "ON";
  s.focus = focus;
  s.task_running = task_running;
  return s;
}

TEST_F(Offscreen, ScreenFromTexturesIsTheDirectOneAndIsRenderedOncePerSize) {
  BackdropCache cache;
  int expected_renders = 0;
  for (const Area& area : kAreas) {
    SCOPED_TRACE(::testing::Message() << area.p0.x << "," << area.p0.y << " " << area.p1.x << "x" << area.p1.y);
    for (bool with_still : {false, true}) {
      SCOPED_TRACE(with_still ? "with the still parts" : "backdrop only");
      const StillScreen still = still_screen(area, 5, true);
      ++expected_renders;
      for (float t : {0.0f, 3.7f, 250.25f}) {
        SCOPED_TRACE(t);
        // Both clipped to the area, as the window's work area clips them.
        const auto direct = frame([&](ImDrawList* dl) {
          dl->PushClipRect(area.p0, area.p1, true);
          draw_backdrop(dl, area.p0, area.p1, t);
          if (with_still) draw_still_screen(dl, still);
          dl->PopClipRect();
        });
        const auto cached = frame([&](ImDrawList* dl) {
          dl->PushClipRect(area.p0, area.p1, true);
          EXPECT_EQ(cache.paint(dl, area.p0, area.p1, t, with_still ? &still : nullptr), with_still);
          dl->PopClipRect();
        });
        ASSERT_TRUE(cache.cached());
        EXPECT_LE(largest_difference(direct, cached), 1);
        EXPECT_EQ(cache.renders(), expected_renders);
      }
    }
  }
  // Back to a size seen before: rendered again, once.
  for (int i = 0; i < 3; ++i) {
    frame([&](ImDrawList* dl) { cache.paint(dl, kAreas[0].p0, kAreas[0].p1, 1.0f, nullptr); });
  }
  EXPECT_EQ(cache.renders(), expected_renders + 1);
}

TEST_F(Offscreen, StillPartsAreRenderedAgainWhenTheyChangeOnly) {
  const Area& area = kAreas[0];
  const StillScreen first = still_screen(area, 1, false);
  struct Case {
    const char* what;
    StillScreen still;
    bool renders;
  };
  std::vector<Case> cases;
  cases.push_back({"the same", first, false});
  cases.push_back({"the focus moved", still_screen(area, 3, false), true});
  cases.push_back({"back", first, true});
  cases.push_back({"a task runs (the Esc hint)", still_screen(area, 1, true), true});
  StillScreen relabelled = first;
  relabelled.labels[2] = "Reinstall";
  cases.push_back({"an entry renamed", relabelled, true});
  StillScreen toggled = relabelled;
  toggled.values[3] = "ON";
  cases.push_back({"a value toggled", toggled, true});
  StillScreen disabled = toggled;
  disabled.styles[5] = kFancyDisabled;
  cases.push_back({"an entry disabled", disabled, true});
  StillScreen clipped = disabled;
  clipped.clip_max.y -= 1;
  cases.push_back({"another clip", clipped, true});
  // Equal texts at other addresses are the same texts.
  char play[] = "Play";
  StillScreen copied = clipped;
  copied.labels[0] = play;
  cases.push_back({"equal texts elsewhere", copied, false});

  BackdropCache cache;
  frame([&](ImDrawList* dl) { cache.paint(dl, area.p0, area.p1, 0.0f, &first); });
  ASSERT_TRUE(cache.cached());
  int renders = cache.renders();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame([&](ImDrawList* dl) { cache.paint(dl, area.p0, area.p1, 0.5f, &c.still); });
    renders += c.renders ? 1 : 0;
    EXPECT_EQ(cache.renders(), renders);
  }
}

}  // namespace
}  // namespace launcher::testing
