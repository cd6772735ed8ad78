// Starting SDL's video for the launcher's OpenGL window.
#pragma once

namespace launcher {

// SDL's video started and an OpenGL 3.3 core context asked of the windows
// made next. False, after printing SDL's reason on standard error, when the
// video cannot start.
bool start_video();

}  // namespace launcher
