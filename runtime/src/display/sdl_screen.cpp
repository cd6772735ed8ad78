// Window, renderer, streaming texture and events; all SDL calls happen on
// the guest's thread, from the video interface's frame tick.
#include "runtime/src/display/sdl_screen.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/src/display/ppm.h"
#include "runtime/src/display/sdl_pad.h"
#include "runtime/src/display/ycbcr.h"

namespace ggfq {

namespace {

constexpr const char* kTitle = "Gallant Gus: Far Quest";

constexpr int kWidth = 640, kHeight = 480;
constexpr int kScreenshotFrame = 60;

class SdlScreen final : public Screen {
 public:
  ~SdlScreen() override {
    if (controller_) SDL_GameControllerClose(controller_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool open(const ScreenOptions& options, std::string& error) {
    SDL_SetMainReady();
    if (!choose_video_driver(error)) return false;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = std::string("no display is available (") + SDL_GetError() + ")";
      return false;
    }
    // Drivers that draw into memory are no display for a player.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
      error = "no display is available";
      return false;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // no controllers without it; the keyboard still works
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    int width = kWidth, height = kHeight;
    SDL_DisplayMode desktop;
    if (options.fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
      // Created at the desktop's size from the start: without a window
      // manager to resize it, the window would keep its first size.
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      width = desktop.w;
      height = desktop.h;
    }
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("cannot open the game's window (") + SDL_GetError() + ")";
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);  // 4:3 with black bars
    if (const char* path = std::getenv("GGFQ_SCREENSHOT"); path && *path) screenshot_ = path;
    return true;
  }

  // On Linux and the BSDs, a session without DISPLAY and WAYLAND_DISPLAY has
  // no display; asking the Wayland client library anyway makes it print
  // errors of its own. Without WAYLAND_DISPLAY, X11 is the one to try.
  static bool choose_video_driver(std::string& error) {
    std::string platform = SDL_GetPlatform();
    if (platform != "Linux" && platform != "FreeBSD" && platform != "OpenBSD" && platform != "NetBSD") return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool has_x11 = x11 && *x11, has_wayland = wayland && *wayland;
    if (!has_x11 && !has_wayland) {
      error = "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    if (!has_wayland) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    return true;
  }

  bool poll(PadBytes& pad) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
          break;
        case SDL_KEYDOWN:
          if (e.key.keysym.sym == SDLK_F4 && (e.key.keysym.mod & KMOD_ALT)) return false;
          break;
        case SDL_CONTROLLERDEVICEADDED:
          if (!controller_) controller_ = SDL_GameControllerOpen(e.cdevice.which);
          break;
        case SDL_CONTROLLERDEVICEREMOVED:
          if (controller_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)) == e.cdevice.which) {
            SDL_GameControllerClose(controller_);
            controller_ = nullptr;
            open_first_controller();
          }
          break;
        default: break;
      }
    }
    ControllerState state;
    if (controller_) state = controller_state(controller_);
    pad = pad_from_input(SDL_GetKeyboardState(nullptr), controller_ ? &state : nullptr);
    return true;
  }

  bool present(const uint32_t* rgb, int height) override {
    if (!texture_ || height != texture_height_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kXfbWidth, height);
      texture_height_ = height;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) {
      SDL_UpdateTexture(texture_, nullptr, rgb, kXfbWidth * 4);
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
    bool go_on = true;
    if (!screenshot_.empty() && ++presented_ == kScreenshotFrame) {
      take_screenshot();
      go_on = false;
    }
    SDL_RenderPresent(renderer_);
    return go_on;
  }

 private:
  void open_first_controller() {
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; i++) {
      if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    }
  }

  // The whole window as it is drawn, black bars included.
  void take_screenshot() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // Read in window pixels: the logical size would scale the rectangle.
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
    std::string error;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, pixels.data(), w * 3) != 0) {
      std::fprintf(stderr, "ggfq: cannot read the window's picture (%s)\n", SDL_GetError());
    } else if (!write_ppm(screenshot_, pixels, w, h, error)) {
      std::fprintf(stderr, "ggfq: %s\n", error.c_str());
    }
    SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_height_ = 0;
  SDL_GameController* controller_ = nullptr;
  std::string screenshot_;
  int presented_ = 0;
};

}  // namespace

std::unique_ptr<Screen> open_sdl_screen(const ScreenOptions& options, std::string& error) {
  auto screen = std::make_unique<SdlScreen>();
  if (!screen->open(options, error)) return nullptr;
  return screen;
}

void show_sdl_error_box(const std::string& text) {
  // Needs no SDL_Init; without a display it fails at once.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, text.c_str(), nullptr);
}

}  // namespace ggfq
