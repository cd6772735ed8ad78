// TinLantern-Launcher: the window, its OpenGL context, the GUI, the frame loop
// and the screenshot that GGFQ_SCREENSHOT asks for.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/app.h"
#include "launcher/backdrop_cache.h"
#include "launcher/disc_chooser.h"
#include "launcher/frame_pace.h"
#include "launcher/screen.h"
#include "launcher/style.h"
#include "launcher/video.h"
#include "platform/cpu_time.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A hidden or minimised window draws nothing; it looks again at least this
// often for events (and for the end of work it is closing on).
constexpr int kHiddenWaitMs = 250;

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

bool window_hidden(SDL_Window* window) {
  return (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

}  // namespace

int main(int, char**) {
  // Dispositions inherited from whoever started us (an ignored SIGCHLD, say)
  // would break waiting for build jobs; SDL installs its own handlers after.
  platform::reset_signal_dispositions();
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
  // Switches for comparing pictures: TL_LAUNCHER_DRAWING=direct draws the
  // screen without textures, TL_LAUNCHER_CLOCK=SECONDS holds the animation
  // at that time.
  const char* drawing_env = std::getenv("TL_LAUNCHER_DRAWING");
  const bool direct_drawing = drawing_env != nullptr && std::strcmp(drawing_env, "direct") == 0;
  if (const char* clock_env = std::getenv("TL_LAUNCHER_CLOCK")) {
    launcher::hold_animation_clock(static_cast<float>(std::atof(clock_env)));
  }

  ImGui_ImplSDL2_InitForOpenGL(window, gl_context);
  ImGui_ImplOpenGL3_Init(glsl_version);

  // What does not move drawn once into textures (unless drawing directly).
  std::unique_ptr<launcher::BackdropCache> backdrop;
  if (!direct_drawing) {
    backdrop = std::make_unique<launcher::BackdropCache>();
    launcher::use_backdrop_painter(backdrop.get());
  }

  // Declared before the application, which keeps a way to open it, so that
  // it outlives it.
  launcher::DiscChooser chooser;
  auto app = std::make_unique<launcher::LauncherApp>();
  app->open_disc_chooser = [&chooser](const std::string& title) { return chooser.open(title); };

  // Closing the window (or SIGTERM / SIGINT, which SDL turns into the same
  // event) while work runs cancels the work; the window keeps being drawn,
  // showing the cancelling, until the work has stopped.
  bool closing = false;
  launcher::FramePace pace;
  while (!app->quit_requested) {
    const Clock::time_point frame_start = Clock::now();
    const double frame_cpu = platform::process_cpu_seconds();
    bool quit_after_frame = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      ImGui_ImplSDL2_ProcessEvent(&event);
      if (event.type == SDL_QUIT) {
        closing = true;
      } else if (event.type == SDL_DROPFILE) {
        const std::string path = event.drop.file != nullptr ? event.drop.file : "";
        app->on_file_dropped(path);
        SDL_free(event.drop.file);
      }
    }
    if (closing) {
      if (app->task.load() == launcher::TaskKind::None) {
        quit_after_frame = true;
      } else {
        app->cancel_requested = true;
      }
    }
    std::string chosen, chooser_error;
    if (chooser.take_answer(chosen, chooser_error)) app->disc_chosen(chosen, chooser_error);

    if (window_hidden(window) && !screenshot) {
      if (quit_after_frame) break;
      SDL_WaitEventTimeout(nullptr, kHiddenWaitMs);
      continue;
    }

    launcher::begin_gui_frame();
    app->draw_frame();
    launcher::render_gui_frame(window);

    if (screenshot && frame_counter < 60 && ++frame_counter == 60) {
      write_screenshot(window, screenshot_path.c_str());
      quit_after_frame = true;
    }
    SDL_GL_SwapWindow(window);
    if (quit_after_frame) break;

    const launcher::TaskKind task = app->task.load();
    const launcher::FrameActivity activity = task == launcher::TaskKind::None    ? launcher::FrameActivity::Idle
                                             : task == launcher::TaskKind::Build ? launcher::FrameActivity::Building
                                                                                 : launcher::FrameActivity::Working;
    const auto next_frame = frame_start + pace.after_frame(platform::process_cpu_seconds() - frame_cpu, activity);
    // A screenshot run (60 frames, then out) is not paced.
    if (!screenshot && Clock::now() < next_frame) std::this_thread::sleep_until(next_frame);
  }

  // The worker stops (and is waited for) before anything of the GUI goes.
  app.reset();
  launcher::use_backdrop_painter(nullptr);
  backdrop.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl_context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
