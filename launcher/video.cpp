/*
 * Starts SDL video with the OpenGL attributes the launcher's window needs, and wraps one Dear
 * ImGui frame: begin_gui_frame opens it through both back ends, render_gui_frame renders it into
 * the window.
 */
#include "launcher/video.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>

namespace launcher {

bool start_video() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  // These attributes apply only to contexts made afterwards, so start_video must run before the
  // window is created.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // The backdrop redraws the pixels under its moving shapes through the
  // stencil buffer (BackdropCache).
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  return true;
}

void begin_gui_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void render_gui_frame(SDL_Window* window) {
  ImGui::Render();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  // The viewport follows the drawable's pixel size, which can be larger than the window's size on
  // high-density screens.
  glViewport(0, 0, w, h);
  glClearColor(0.01f, 0.02f, 0.10f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace launcher
