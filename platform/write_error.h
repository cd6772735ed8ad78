// A failed write in the words users read: a full disk says "disk full", and
// the file is named (as display_path shows it).
#pragma once

#include <string>
#include <system_error>

namespace platform {

// The system ran out of space (ENOSPC, ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL).
bool is_disk_full(const std::error_code& error);

// "disk full" when the system ran out of space (ENOSPC, ERROR_DISK_FULL,
// ERROR_HANDLE_DISK_FULL), otherwise the system's own text for `error`.
std::string write_error_reason(const std::error_code& error);

// "cannot write PATH (reason)", the reason as write_error_reason words it.
std::string write_error_text(const std::string& path, const std::error_code& error);

// The builder's shorter form for a failed download or unpacked file: "cannot
// write PATH", with " (disk full)" only when the system ran out of space.
// `error_number` is the errno value the failed write or close left (the C
// runtime on Windows gives ENOSPC for ERROR_DISK_FULL too).
std::string write_failure_text(const std::string& path, int error_number);

}  // namespace platform
