// One file over HTTP or HTTPS into a local file (libcurl here, WinHTTP on
// Windows): redirects followed, certificates checked, proxies as the system
// configures them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Called after every chunk written with (bytes written, Content-Length or 0);
// returning false cancels.
using DownloadProgressFn = std::function<bool(uint64_t done, uint64_t total)>;

// What a download may cost before it is given up.
struct DownloadLimits {
  // The most the body may hold; a larger Content-Length is refused before
  // anything is written, a longer body stops there.
  uint64_t max_bytes = uint64_t{4} << 30;
  // The least average speed, in bytes per second, over every stretch of
  // `speed_seconds` seconds (connecting included); 0 sets no least speed.
  uint64_t min_speed = 1024;
  unsigned speed_seconds = 60;
  // Asked often (at least every 100 ms) while the transfer waits, also while
  // it connects, sets up TLS or the server stalls: true cancels.
  std::function<bool()> cancelled;
};

// Fetches `url` into `dest_path` (created or truncated once the status is
// 200) as a regular file, never through a link (the builder's rule for every
// file it writes). On false `error` says why, in the builder's words ("bad
// URL", "could not connect to HOST (REASON)" with the reason in words
// ("connection refused", "the name is not known", ...; "error N" for one
// without), "the connection to HOST was reset", "HOST closed the connection
// without an answer", "server answered HTTP N", "cannot write PATH" (with
// " (disk full)", " (not a regular file)", " (a symbolic link is in the
// way)" when so), "download interrupted", "cancelled",
// "download incomplete", "redirect loop: more than 10 redirects",
// "redirected to an address that is not http or https", "the server sent
// more than SIZE", "the server sent less than 1 KiB/s for 60 s"); the file
// may then hold a partial download.
bool http_download(const std::string& url, const std::string& dest_path, const DownloadProgressFn& progress,
                   const DownloadLimits& limits, std::string& error);
// With the default limits.
inline bool http_download(const std::string& url, const std::string& dest_path, const DownloadProgressFn& progress,
                          std::string& error) {
  return http_download(url, dest_path, progress, DownloadLimits{}, error);
}

}  // namespace platform
