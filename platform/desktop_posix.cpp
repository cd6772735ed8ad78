// The detached game start on POSIX systems, through the one spawn primitive:
// a session of its own, adopted by init, never a zombie of ours.
#include "platform/child_posix.h"
#include "platform/desktop.h"
#include "platform/spawn_posix.h"

namespace platform {

bool start_detached(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  if (posix_child::bad_arguments(args, error)) return false;
  posix::SpawnOptions options;
  options.work_dir = work_dir;
  options.detached = true;
  int err = 0;
  if (posix::spawn(args, options, err) < 0) {
    error = "cannot start " + args[0] + " (" + posix_child::start_error_text(err) + ")";
    return false;
  }
  return true;
}

}  // namespace platform
