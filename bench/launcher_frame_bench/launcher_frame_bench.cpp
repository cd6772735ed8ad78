// Frame time of the launcher's screen with vertical sync off: with what does
// not move kept in textures (as the launcher draws it) and drawn directly
// (as before), against an empty GUI frame in the same window
// (the reference); and the memory the drawing allocates per frame, counted
// by replacing operator new.
//
// Needs a display; without one it starts itself again under xvfb-run with
// Mesa's software OpenGL.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "launcher/app.h"
#include "launcher/backdrop_cache.h"
#include "launcher/draw.h"
#include "launcher/screen.h"
#include "launcher/style.h"
#include "launcher/video.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Each figure is measured over at least kMinFrames and kMinSeconds (at most
// kMaxFrames), after kWarmup frames: a slow drawing costs seconds, not
// minutes, and a fast one is measured over enough frames.
constexpr int kWarmup = 10;
constexpr int kMinFrames = 20;
constexpr int kMaxFrames = 300;
constexpr double kMinSeconds = 3.0;

// ImGui's own allocations (its buffers) go through malloc via these hooks.
void* gui_alloc(size_t size, void*) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void gui_free(void* p, void*) { std::free(p); }

struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
};

template <typename Draw>
void frame(const Window& w, Draw&& draw) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
  launcher::begin_gui_frame();
  draw();
  launcher::render_gui_frame(w.window);
  SDL_GL_SwapWindow(w.window);
}

double process_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall time and processor time (every thread of the process: the software
// renderer draws on threads of its own) of one frame.
struct FrameCost {
  double wall_ms = 0;
  double cpu_ms = 0;
};

template <typename Draw>
FrameCost cost_per_frame(const Window& w, Draw&& draw) {
  for (int i = 0; i < kWarmup; ++i) frame(w, draw);
  glFinish();
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu_ms();
  double elapsed = 0;
  int frames = 0;
  while (frames < kMaxFrames && (frames < kMinFrames || elapsed < kMinSeconds * 1000.0)) {
    frame(w, draw);
    glFinish();
    ++frames;
    elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  return {elapsed / frames, (process_cpu_ms() - cpu_start) / frames};
}

template <typename Draw>
double milliseconds_per_frame(const Window& w, Draw&& draw) { return cost_per_frame(w, draw).wall_ms; }

// Allocations per frame made by `draw` itself.
template <typename Draw>
double allocations_per_frame(const Window& w, Draw&& draw) {
  uint64_t allocations = 0;
  for (int i = 0; i < kMinFrames; ++i) {
    frame(w, [&] {
      const uint64_t at = g_allocations.load();
      draw();
      allocations += g_allocations.load() - at;
    });
  }
  return static_cast<double>(allocations) / kMinFrames;
}

// The six drawing routines once each, as the screen uses them.
void draw_routines(float t) {
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  const ImVec2 size = ImGui::GetMainViewport()->WorkSize;
  launcher::draw_backdrop(bg, ImVec2(0, 0), size, t);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin("##routines", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  launcher::draw_fancy_text(dl, ImVec2(100, 40), 80, "Tin Lantern", launcher::kFancyFocused, t, 0.78f);
  launcher::draw_spaced_text(dl, launcher::font_bold, 20, ImVec2(300, 150), IM_COL32_WHITE, "PC RECOMPILATION", 11);
  launcher::draw_panel_frame(dl, ImVec2(480, 200), ImVec2(980, 560));
  ImGui::SetCursorScreenPos(ImVec2(500, 300));
  launcher::draw_progress_bar(0.5f, ImVec2(300, 30), "Checking disc  50%");
  launcher::draw_key_hint(dl, ImVec2(18, 600), 26, "Enter", "Select", IM_COL32(40, 170, 60, 255));
  ImGui::End();
}

int run() {
  if (!launcher::start_video()) return 1;
  Window w;
  w.window = SDL_CreateWindow("Tin Lantern", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 640,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w.window == nullptr || (w.gl = SDL_GL_CreateContext(w.window)) == nullptr) {
    std::fprintf(stderr, "no window or OpenGL context: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(0);

  ImGui::SetAllocatorFunctions(gui_alloc, gui_free);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  launcher::use_launcher_look(1.0f);
  ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl);
  ImGui_ImplOpenGL3_Init("#version 330 core");

  // An installation folder with nothing in it: the screen of a first start.
  char dir_template[] = "/tmp/tl-frame-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }

  FrameCost empty, cached, direct, routines;
  double cached_allocs = 0, direct_allocs = 0, routine_allocs = 0;
  int backdrop_renders = 0;
  bool in_textures = false;
  {
    launcher::LauncherApp app{std::string(dir)};
    empty = cost_per_frame(w, [] {});

    launcher::BackdropCache backdrop;
    launcher::use_backdrop_painter(&backdrop);
    cached = cost_per_frame(w, [&] { app.draw_frame(); });
    cached_allocs = allocations_per_frame(w, [&] { app.draw_frame(); });
    in_textures = backdrop.cached();
    backdrop_renders = backdrop.renders();
    launcher::use_backdrop_painter(nullptr);

    direct = cost_per_frame(w, [&] { app.draw_frame(); });
    direct_allocs = allocations_per_frame(w, [&] { app.draw_frame(); });

    float t = 0;
    routines = cost_per_frame(w, [&] { draw_routines(t += 0.016f); });
    routine_allocs = allocations_per_frame(w, [&] { draw_routines(t += 0.016f); });
  }
  std::filesystem::remove_all(dir);

  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf("launcher screen at 1024x640, vsync off, after %d warm-up frames; load average %.2f\n", kWarmup, load[0]);
  std::printf("  per frame                           wall ms   processor ms (all threads)\n");
  auto line = [&](const char* what, const FrameCost& c) {
    std::printf("  %-34s %8.3f   %8.3f   (%.2fx the empty frame)\n", what, c.wall_ms, c.cpu_ms, c.wall_ms / empty.wall_ms);
  };
  line("empty GUI frame (reference)", empty);
  line("launcher screen, kept in textures", cached);
  line("launcher screen, drawn directly", direct);
  line("the six drawing routines, directly", routines);
  std::printf("  textures against direct drawing: %.2fx faster (wall), %.2fx less processor time\n",
              direct.wall_ms / cached.wall_ms, direct.cpu_ms / cached.cpu_ms);
  // The window keeps its drawing to a share of a core (launcher/frame_pace.h).
  auto rate = [](double cpu_ms, double share, double most) { return std::min(most, share * 1000.0 / cpu_ms); };
  std::printf("  frames a second at that cost: %.1f idle (a quarter of a core, at most 60), %.1f during a build "
              "(a tenth, at most 30)\n",
              rate(cached.cpu_ms, 0.25, 60), rate(cached.cpu_ms, 0.10, 30));
  if (!in_textures) std::printf("  NOTE: the screen could not be kept in textures on this OpenGL\n");
  std::printf("  textures rendered %d time(s)\n", backdrop_renders);
  std::printf("  allocations per frame: screen %.2f in textures, %.2f direct; drawing routines %.2f\n", cached_allocs,
              direct_allocs, routine_allocs);

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(w.gl);
  SDL_DestroyWindow(w.window);
  SDL_Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if ((display == nullptr || *display == 0) && std::getenv("TL_FRAME_BENCH_XVFB") == nullptr) {
    setenv("TL_FRAME_BENCH_XVFB", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", self.c_str(), static_cast<char*>(nullptr));
    std::perror("xvfb-run");
    return 1;
  }
  (void)argc;
  (void)argv;
  return run();
}
