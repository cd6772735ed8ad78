// What the Windows files that start programs themselves (detached game
// start, foreground run) share: CreateProcessW with the launcher's
// environment.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform::windows_child {

// "<call> failed (error N)".
std::string error_number_text(const char* call, DWORD code);

// Why a program could not be started, in words for the user ("permission
// denied", "not an executable for this system", "no such file", ...); other
// codes as "error N".
std::string start_error_text(DWORD code);

// Starts `args` with the launcher's environment in `work_dir`, handing it the
// standard handles when `inherit_std_handles`; the caller owns the returned
// handles. On failure `error` is "cannot start PROGRAM (reason)".
bool create_process(const std::vector<std::string>& args, const std::string& work_dir, bool inherit_std_handles,
                    PROCESS_INFORMATION& info, std::string& error);

}  // namespace platform::windows_child
