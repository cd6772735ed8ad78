// Keyboard and game controller to the console's controller bytes.
#include "runtime/src/display/sdl_pad.h"

#include <cstdlib>

namespace ggfq {

namespace {

// Byte 0 and byte 1 bits of the console's layout.
constexpr uint8_t kA = 1 << 0, kB = 1 << 1, kX = 1 << 2, kY = 1 << 3, kStart = 1 << 4;
// Bit 7 of byte 1, kAlwaysSet, is set in every pad that pad_from_input returns.
constexpr uint8_t kLeft = 1 << 0, kRight = 1 << 1, kDown = 1 << 2, kUp = 1 << 3, kZ = 1 << 4, kR = 1 << 5,
                  kL = 1 << 6, kAlwaysSet = 1 << 7;
// Stick values within ±7999 of the centre leave the keyboard's byte in place.
constexpr int kDeadZone = 8000;
// A trigger at or above this, out of 32767, also sets the L or R bit.
constexpr int16_t kTriggerButton = 24576;  // three quarters

// An SDL axis (down/right positive) to a console axis byte (up/right above
// 0x80); inside the dead zone: none.
bool axis_byte(int16_t value, bool flip, uint8_t& out) {
  if (std::abs(int(value)) < kDeadZone) return false;
  int v = flip ? -int(value) : int(value);
  // Integer division truncates toward zero: 32767 gives 0x80 + 127 = 255, -32768 gives 0x80 - 127
  // = 1, and 16000 gives 0x80 + 62 = 190.
  int scaled = 0x80 + (v * 127) / 32767;
  out = uint8_t(scaled < 1 ? 1 : scaled > 255 ? 255 : scaled);
  return true;
}

// Neither or both held give the centre 0x80; only minus gives 0x01; only plus gives 0xFF.
uint8_t keys_axis(bool minus, bool plus) { return minus == plus ? 0x80 : minus ? 0x01 : 0xFF; }

}  // namespace

PadBytes pad_from_input(const Uint8* keys, const ControllerState* c) {
  PadBytes pad = kPadAtRest;
  // Byte 1 is replaced, so only bit 7 of it is set here, whatever kPadAtRest holds there.
  pad[1] = kAlwaysSet;
  auto held = [keys](SDL_Scancode s) { return keys != nullptr && keys[s] != 0; };
  if (held(SDL_SCANCODE_X)) pad[0] |= kA;
  if (held(SDL_SCANCODE_Z)) pad[0] |= kB;
  if (held(SDL_SCANCODE_C)) pad[0] |= kX;
  if (held(SDL_SCANCODE_V)) pad[0] |= kY;
  if (held(SDL_SCANCODE_RETURN) || held(SDL_SCANCODE_KP_ENTER)) pad[0] |= kStart;
  if (held(SDL_SCANCODE_Q)) {
    pad[1] |= kL;
    pad[6] = 0xFF;
  }
  if (held(SDL_SCANCODE_E)) {
    pad[1] |= kR;
    pad[7] = 0xFF;
  }
  if (held(SDL_SCANCODE_SPACE)) pad[1] |= kZ;
  pad[2] = keys_axis(held(SDL_SCANCODE_LEFT), held(SDL_SCANCODE_RIGHT));
  pad[3] = keys_axis(held(SDL_SCANCODE_DOWN), held(SDL_SCANCODE_UP));
  pad[4] = keys_axis(held(SDL_SCANCODE_J), held(SDL_SCANCODE_L));
  pad[5] = keys_axis(held(SDL_SCANCODE_K), held(SDL_SCANCODE_I));
  // Without a controller the keyboard alone decides.
  if (!c) return pad;
  // Controller buttons are OR'd onto the keys, so either one presses a button.
  pad[0] |= (c->a ? kA : 0) | (c->b ? kB : 0) | (c->x ? kX : 0) | (c->y ? kY : 0) | (c->start ? kStart : 0);
  pad[1] |= (c->z ? kZ : 0) | (c->up ? kUp : 0) | (c->down ? kDown : 0) | (c->left ? kLeft : 0) |
            (c->right ? kRight : 0);
  axis_byte(c->stick_x, false, pad[2]);
  // Y axes are flipped: SDL's down is positive, while the console's up is above 0x80.
  axis_byte(c->stick_y, true, pad[3]);
  axis_byte(c->c_x, false, pad[4]);
  axis_byte(c->c_y, true, pad[5]);
  // 32767 >> 7 = 255; a released trigger (0) leaves the 0xFF that a held Q or E put there.
  if (c->trigger_l > 0) pad[6] = uint8_t(c->trigger_l >> 7);
  if (c->trigger_r > 0) pad[7] = uint8_t(c->trigger_r >> 7);
  if (c->trigger_l >= kTriggerButton) pad[1] |= kL;
  if (c->trigger_r >= kTriggerButton) pad[1] |= kR;
  return pad;
}

ControllerState controller_state(SDL_GameController* g) {
  ControllerState c;
  auto button = [g](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(g, b) != 0; };
  auto axis = [g](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(g, a); };
  c.a = button(SDL_CONTROLLER_BUTTON_A);
  c.b = button(SDL_CONTROLLER_BUTTON_B);
  c.x = button(SDL_CONTROLLER_BUTTON_X);
  c.y = button(SDL_CONTROLLER_BUTTON_Y);
  c.start = button(SDL_CONTROLLER_BUTTON_START);
  // The right shoulder is Z; the left shoulder is not read.
  c.z = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  c.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
  c.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  c.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  c.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  c.stick_x = axis(SDL_CONTROLLER_AXIS_LEFTX);
  c.stick_y = axis(SDL_CONTROLLER_AXIS_LEFTY);
  c.c_x = axis(SDL_CONTROLLER_AXIS_RIGHTX);
  c.c_y = axis(SDL_CONTROLLER_AXIS_RIGHTY);
  c.trigger_l = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  c.trigger_r = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  return c;
}

}  // namespace ggfq
