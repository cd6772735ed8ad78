// Port 1's controller from the keyboard and the first game controller.
//   Arrows: stick (full tilt)      X, Z, C, V: A, B, X, Y
//   Enter: Start   Q, E: L, R      Space: Z      I, J, K, L: C-stick
// A game controller in SDL's Xbox-style layout: A, B, X, Y as they are,
// Start, right shoulder = Z, triggers = L and R (analog, and the button past
// three quarters), D-pad, left stick = stick, right stick = C-stick.
#pragma once

#include <SDL.h>

#include "runtime/src/devices/screen.h"

namespace ggfq {

struct ControllerState {
  bool a = false, b = false, x = false, y = false, start = false, z = false;
  bool up = false, down = false, left = false, right = false;
  int16_t stick_x = 0, stick_y = 0, c_x = 0, c_y = 0;  // SDL axes: -32768..32767, down positive
  int16_t trigger_l = 0, trigger_r = 0;                // 0..32767
};

// The 8 bytes for the keys held (`keys` indexed by SDL_Scancode, as
// SDL_GetKeyboardState gives it; null for none) and the game controller's
// state (null when none is connected).
PadBytes pad_from_input(const Uint8* keys, const ControllerState* controller);

// The state of an opened game controller.
ControllerState controller_state(SDL_GameController* controller);

}  // namespace ggfq
