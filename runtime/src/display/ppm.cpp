// P6 header and pixels.
#include "runtime/src/display/ppm.h"

#include "platform/platform.h"

namespace ggfq {

// Builds a P6 header with width, height and 255, appends the RGB bytes and writes the lot with
// write_file_replacing; a failure sets error with the path and reason.
bool write_ppm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, std::string& error) {
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bytes.append(rgb.begin(), rgb.end());
  std::error_code failed = platform::write_file_replacing(path, bytes);
  if (failed) error = "cannot write " + path + " (" + failed.message() + ")";
  return !failed;
}

}  // namespace ggfq
