// TinLantern-Launcher: the window, its OpenGL context, the GUI, the frame loop
// and the screenshot that GGFQ_SCREENSHOT asks for.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/style.h"
#include "launcher/video.h"

namespace {

// Writes the back buffer as a binary PPM, rows from top to bottom. A file
// that cannot be opened is silently skipped.
void write_screenshot(SDL_Window* window, const char* path) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  std::vector<unsigned char> pixels;
  if (w > 0 && h > 0) pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!pixels.empty()) glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  const size_t row = static_cast<size_t>(w) * 3;
  for (int y = h - 1; y >= 0; --y) std::fwrite(pixels.data() + static_cast<size_t>(y) * row, 1, row, f);
  std::fclose(f);
}

}  // namespace

int main(int, char**) {
  if (!launcher::start_video()) return 1;

  SDL_Window* window =
      SDL_CreateWindow("Tin Lantern", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 640,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetWindowMinimumSize(window, 860, 560);

  const char* glsl_version = "#version 330 core";
  SDL_GLContext gl_context = SDL_GL_CreateContext(window);
  if (gl_context == nullptr) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    gl_context = SDL_GL_CreateContext(window);
    glsl_version = "#version 130";
    if (gl_context == nullptr) {
      std::fprintf(stderr, "SDL_GL_CreateContext failed: %s\n", SDL_GetError());
      return 1;
    }
  }
  SDL_GL_SetSwapInterval(1);
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  launcher::use_launcher_look(1.0f);

  const char* screenshot_env = std::getenv("GGFQ_SCREENSHOT");
  const bool screenshot = screenshot_env != nullptr;
  const std::string screenshot_path = screenshot ? screenshot_env : "";
  int frame_counter = 0;

  ImGui_ImplSDL2_InitForOpenGL(window, gl_context);
  ImGui_ImplOpenGL3_Init(glsl_version);

  auto app = std::make_unique<launcher::LauncherApp>();
  while (!app->quit_requested) {
    bool quit_after_frame = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      ImGui_ImplSDL2_ProcessEvent(&event);
      if (event.type == SDL_QUIT) {
        quit_after_frame = true;
      } else if (event.type == SDL_DROPFILE) {
        const std::string path = event.drop.file != nullptr ? event.drop.file : "";
        app->on_file_dropped(path);
        SDL_free(event.drop.file);
      }
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    app->draw_frame();
    ImGui::Render();

    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.01f, 0.02f, 0.10f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    if (screenshot && frame_counter < 60 && ++frame_counter == 60) {
      write_screenshot(window, screenshot_path.c_str());
      quit_after_frame = true;
    }
    SDL_GL_SwapWindow(window);
    if (quit_after_frame) break;
  }

  // The worker stops (and is waited for) before anything of the GUI goes.
  app.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl_context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
