// Cost of showing one 640x480 frame of the game: the framebuffer's YCbCr
// converted to RGB, uploaded and drawn into the window (as the video
// interface does once a frame), against presenting an empty frame in the
// same window (the reference), and the conversion alone. Figures are per
// frame in milliseconds and as a share of the 59.94 Hz frame.
//
// Needs a display; without one it starts itself again under xvfb-run with
// Mesa's software renderer (llvmpipe).
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/src/display/sdl_screen.h"
#include "runtime/src/display/ycbcr.h"

namespace {

constexpr int kFrames = 300;
constexpr double kFrameMs = 1000.0 / (60000.0 / 1001.0);

template <typename F>
double ms_per_frame(F&& frame) {
  frame();  // warm-up: textures, first upload
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; i++) frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

int run() {
  // A framebuffer with something in every pixel: bands of colour.
  std::vector<uint8_t> xfb(ggfq::kXfbStride * 480);
  for (size_t i = 0; i < xfb.size(); i += 4) {
    size_t line = i / ggfq::kXfbStride;
    xfb[i] = uint8_t(16 + line % 219);
    xfb[i + 1] = uint8_t(16 + (i / 4) % 224);
    xfb[i + 2] = uint8_t(235 - line % 219);
    xfb[i + 3] = uint8_t(240 - (i / 8) % 224);
  }
  std::vector<uint32_t> rgb(640 * 480);
  std::string error;
  auto screen = ggfq::open_sdl_screen({}, error);
  if (!screen) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  SDL_Window* window = SDL_GetWindowFromID(1);
  SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
  SDL_RendererInfo info{};
  if (renderer) SDL_GetRendererInfo(renderer, &info);
  std::printf("renderer: %s\n", info.name ? info.name : "?");

  double convert = ms_per_frame([&] { ggfq::convert_xfb(xfb.data(), 480, rgb.data()); });
  double empty = ms_per_frame([&] {
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  });
  double full = ms_per_frame([&] {
    ggfq::convert_xfb(xfb.data(), 480, rgb.data());
    screen->present(rgb.data(), 480);
  });
  std::printf("conversion only   %7.3f ms a frame (%4.1f%% of a 59.94 Hz frame)\n", convert, 100 * convert / kFrameMs);
  std::printf("empty frame       %7.3f ms a frame (reference)\n", empty);
  std::printf("640x480 frame     %7.3f ms a frame (%4.1f%% of a 59.94 Hz frame, %.2fx the empty frame)%s\n", full,
              100 * full / kFrameMs, full / empty, full < kFrameMs ? "" : "  SLOWER THAN THE FRAME RATE");
  return 0;
}

}  // namespace

int main() {
  const char* display = std::getenv("DISPLAY");
  if ((display == nullptr || *display == 0) && std::getenv("TL_GAME_FRAME_BENCH_XVFB") == nullptr) {
    setenv("TL_GAME_FRAME_BENCH_XVFB", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", self.c_str(), static_cast<char*>(nullptr));
    std::perror("xvfb-run");
    return 1;
  }
  return run();
}
