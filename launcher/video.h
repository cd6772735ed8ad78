// Starting SDL's video for the launcher's OpenGL window, and the frame the
// window, its tests and its benchmark draw the GUI in.
#pragma once

struct SDL_Window;

namespace launcher {

// SDL's video started and an OpenGL 3.3 core context with a stencil buffer
// asked of the windows made next. False, after printing SDL's reason on standard error, when the
// video cannot start.
bool start_video();

// Starts a GUI frame: the OpenGL 3 and SDL2 back ends' new-frame calls, then
// the GUI's own.
void begin_gui_frame();

// Ends a GUI frame: the GUI's render call, then its draw data rendered into
// the window's whole drawable, cleared to the launcher's background colour
// first. The swap is the caller's.
void render_gui_frame(SDL_Window* window);

}  // namespace launcher
