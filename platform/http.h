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

// Fetches `url` into `dest_path` (created or truncated once the status is
// 200). On false `error` says why, in the builder's words ("bad URL", "could
// not connect to HOST (error N)", "server answered HTTP N", "cannot write
// PATH", "download interrupted", "cancelled", "download incomplete"); the
// file may then hold a partial download.
bool http_download(const std::string& url, const std::string& dest_path, const DownloadProgressFn& progress,
                   std::string& error);

}  // namespace platform
