// The display's conversions, no window needed: the framebuffer's YCbCr to RGB
// for known colours, and keyboard and game controller to the controller's
// 8 bytes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "runtime/src/display/sdl_pad.h"
#include "runtime/src/display/ycbcr.h"

namespace {

// Each case gives a Y, Cb, Cr code triple and the expected 0xRRGGBB. The loop below pulls each
// channel out at shifts 16, 8 and 0 and allows a gap of at most 2: for red, a result of 0xFE0101
// passes, since 254 against 255 and 1 against 0 are both within 2.
TEST(YCbCr, KnownColours) {
  struct Case {
    const char* name;
    uint8_t y, cb, cr;
    uint32_t rgb;
  };
  // BT.601 studio-range codes of black, white, grey and the primaries and
  // secondaries (75% and full); channels may be off by the codes' rounding.
  const Case cases[] = {
      {"black", 16, 128, 128, 0x000000}, {"white", 235, 128, 128, 0xFFFFFF}, {"grey", 126, 128, 128, 0x808080},
      {"red", 81, 90, 240, 0xFF0000},    {"green", 145, 54, 34, 0x00FF00},   {"blue", 41, 240, 110, 0x0000FF},
      {"yellow", 210, 16, 146, 0xFFFF00}, {"cyan", 170, 166, 16, 0x00FFFF},  {"magenta", 106, 202, 222, 0xFF00FF},
      {"below black", 0, 128, 128, 0x000000}, {"above white", 255, 128, 128, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t got = ggfq::ycbcr_to_rgb(c.y, c.cb, c.cr);
    for (int shift : {16, 8, 0}) {
      EXPECT_LE(std::abs(int((got >> shift) & 255) - int((c.rgb >> shift) & 255)), 2) << std::hex << got;
    }
  }
}

// The framebuffer stores pixels in pairs as four bytes, Y1 Cb Y2 Cr, and both pixels of a pair
// must be converted with that pair's one Cb and Cr.
TEST(YCbCr, PairsShareTheirChroma) {
  // One line: a black and a white pixel sharing neutral chroma, then a red pair.
  std::vector<uint8_t> xfb(ggfq::kXfbStride * 2, 0);
  // The first pair, Y 16 and 235 with Cb and Cr at 128, should give black then white; the second,
  // Y 81 twice with Cb 90 and Cr 240, is red.
  const uint8_t pairs[][4] = {{16, 128, 235, 128}, {81, 90, 81, 240}};
  // Fills two lines of kXfbStride bytes, alternating the two pairs every 4 bytes: (i / 4) % 2
  // picks pair 0 for bytes 0–3, pair 1 for bytes 4–7, and so on.
  for (size_t i = 0; i < ggfq::kXfbStride * 2; i += 4) {
    const uint8_t* p = pairs[(i / 4) % 2];
    for (int k = 0; k < 4; k++) xfb[i + size_t(k)] = p[k];
  }
  // Two lines of 640 pixels, so the second line's pixels start at rgb[640].
  std::vector<uint32_t> rgb(640 * 2);
  ggfq::convert_xfb(xfb.data(), 2, rgb.data());
  EXPECT_EQ(rgb[0], 0x000000u);
  EXPECT_EQ(rgb[1], 0xFFFFFFu);
  // Only the red channel is checked for the red pair, because green and blue may be off by the
  // codes' rounding.
  EXPECT_EQ(rgb[2] & 0xFF0000u, 0xFF0000u);
  // Pixel 1 of line two must again be the white half of the first pair, showing that convert_xfb
  // moved on to the second line.
  EXPECT_EQ(rgb[640 + 1], 0xFFFFFFu);  // the second line too
}

// The table gives the 8 bytes' layout: byte 0 holds A 0x01, B 0x02, X 0x04, Y 0x08 and Start 0x10;
// byte 1 is 0x80 plus Z 0x10, R 0x20 and L 0x40; bytes 2–3 are the main stick and 4–5 the C-stick,
// centred at 0x80 with extremes 0x01 and 0xFF; bytes 6–7 are the analog L and R. With "all
// buttons", byte 1 is 0x80|0x40|0x20|0x10 = 0xF0.
TEST(ControllerBytes, KeyboardTable) {
  struct Case {
    const char* name;
    std::initializer_list<SDL_Scancode> keys;
    ggfq::PadBytes bytes;
  };
  const Case cases[] = {
      {"nothing", {}, {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"X = A", {SDL_SCANCODE_X}, {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"Z = B", {SDL_SCANCODE_Z}, {0x02, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"C = X", {SDL_SCANCODE_C}, {0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"V = Y", {SDL_SCANCODE_V}, {0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"Enter = Start", {SDL_SCANCODE_RETURN}, {0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"Q = L", {SDL_SCANCODE_Q}, {0x00, 0xC0, 0x80, 0x80, 0x80, 0x80, 0xFF, 0x00}},
      {"E = R", {SDL_SCANCODE_E}, {0x00, 0xA0, 0x80, 0x80, 0x80, 0x80, 0x00, 0xFF}},
      {"Space = Z", {SDL_SCANCODE_SPACE}, {0x00, 0x90, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"left", {SDL_SCANCODE_LEFT}, {0x00, 0x80, 0x01, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"right", {SDL_SCANCODE_RIGHT}, {0x00, 0x80, 0xFF, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"up", {SDL_SCANCODE_UP}, {0x00, 0x80, 0x80, 0xFF, 0x80, 0x80, 0x00, 0x00}},
      {"down", {SDL_SCANCODE_DOWN}, {0x00, 0x80, 0x80, 0x01, 0x80, 0x80, 0x00, 0x00}},
      {"left and right cancel", {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"C-stick I/J", {SDL_SCANCODE_I, SDL_SCANCODE_J}, {0x00, 0x80, 0x80, 0x80, 0x01, 0xFF, 0x00, 0x00}},
      {"C-stick K/L", {SDL_SCANCODE_K, SDL_SCANCODE_L}, {0x00, 0x80, 0x80, 0x80, 0xFF, 0x01, 0x00, 0x00}},
      {"Escape is no button", {SDL_SCANCODE_ESCAPE}, {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"all buttons",
       {SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_C, SDL_SCANCODE_V, SDL_SCANCODE_RETURN, SDL_SCANCODE_Q,
        SDL_SCANCODE_E, SDL_SCANCODE_SPACE, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT},
       {0x1F, 0xF0, 0xFF, 0xFF, 0x80, 0x80, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte per scancode, non-zero while the key is held, in the form SDL_GetKeyboardState
    // returns; the null controller means keyboard only.
    std::vector<Uint8> keys(SDL_NUM_SCANCODES, 0);
    for (SDL_Scancode k : c.keys) keys[k] = 1;
    EXPECT_EQ(ggfq::pad_from_input(keys.data(), nullptr), c.bytes);
  }
}

// Axes use SDL's range -32768..32767, with down as positive y, so stick_y = -32768 gives 0xFF
// (up). Deflections of 3000 fall in the dead zone and stay at 0x80. A trigger at 16384 sets only
// its analog byte (0x80); at 32767 it gives 0xFF and also sets L 0x40 and R 0x20 in byte 1 (0xE0).
// Z, up and left give 0x80|0x10|0x08|0x01 = 0x99.
TEST(ControllerBytes, GameControllerTable) {
  struct Case {
    const char* name;
    ggfq::ControllerState state;
    ggfq::PadBytes bytes;
  };
  // Builds a default ControllerState and applies one change to it, so each case names only the
  // fields it sets.
  auto with = [](auto change) {
    ggfq::ControllerState s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"at rest", {}, {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"A B X Y Start", with([](auto& s) { s.a = s.b = s.x = s.y = s.start = true; }),
       {0x1F, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"right shoulder = Z and the D-pad", with([](auto& s) { s.z = s.up = s.left = true; }),
       {0x00, 0x99, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"stick up-right (SDL's down is positive)", with([](auto& s) { s.stick_x = 32767; s.stick_y = -32768; }),
       {0x00, 0x80, 0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00}},
      {"small deflections are the dead zone", with([](auto& s) { s.stick_x = 3000; s.c_y = -3000; }),
       {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}},
      {"C-stick left-down", with([](auto& s) { s.c_x = -32768; s.c_y = 32767; }),
       {0x00, 0x80, 0x80, 0x80, 0x01, 0x01, 0x00, 0x00}},
      {"half trigger: analog only", with([](auto& s) { s.trigger_l = 16384; }),
       {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
      {"full triggers: the buttons too", with([](auto& s) { s.trigger_l = s.trigger_r = 32767; }),
       {0x00, 0xE0, 0x80, 0x80, 0x80, 0x80, 0xFF, 0xFF}},
  };
  // A null keyboard array means only the controller state is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ggfq::pad_from_input(nullptr, &c.state), c.bytes);
  }
}

}  // namespace
