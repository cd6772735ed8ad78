/*
 * Turns an error code into words for users: is_disk_full recognises the generic no-space condition
 * and, on Windows, two system error values. The text builders put that reason, or only the
 * disk-full note, after the path as display_path shows it.
 */
#include "platform/write_error.h"

#include "platform/path_text.h"

namespace platform {

bool is_disk_full(const std::error_code& error) {
  if (error == std::errc::no_space_on_device) return true;
#ifdef _WIN32
  // ERROR_HANDLE_DISK_FULL and ERROR_DISK_FULL, as GetLastError gives them.
  if (error.category() == std::system_category() && (error.value() == 39 || error.value() == 112)) return true;
#endif
  return false;
}

std::string write_error_reason(const std::error_code& error) {
  return is_disk_full(error) ? "disk full" : error.message();
}

std::string write_error_text(const std::string& path, const std::error_code& error) {
  return "cannot write " + display_path(path) + " (" + write_error_reason(error) + ")";
}

std::string write_failure_text(const std::string& path, int error_number) {
  std::string text = "cannot write " + display_path(path);
  // The errno value is wrapped in the generic category, so only the no-space comparison can match;
  // any other failure adds no reason at all.
  if (is_disk_full(std::error_code(error_number, std::generic_category()))) text += " (disk full)";
  return text;
}

}  // namespace platform
