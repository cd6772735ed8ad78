// A GUI context without a window: the launcher's fonts and style, a display
// of a given size, and frames driven by hand with simulated keys and mouse.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include "launcher/style.h"

namespace launcher::testing {

class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    use_launcher_look(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DisplaySize = ImVec2(1024, 640);
    io.DeltaTime = 1.0f / 60.0f;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame: `draw` runs between the new-frame and render calls.
  template <typename Draw>
  void frame(Draw&& draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
  }

  // A key held for exactly one frame.
  template <typename Draw>
  void press(ImGuiKey key, Draw&& draw) {
    ImGui::GetIO().KeysDown[key] = true;
    frame(draw);
    ImGui::GetIO().KeysDown[key] = false;
    frame(draw);
  }
};

}  // namespace launcher::testing
