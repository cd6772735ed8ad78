// One file over HTTP or HTTPS with WinHTTP: proxies, redirects, TLS and
// certificate checks are the system's. The status is checked before the
// destination is opened, so an error answer leaves an existing file alone.
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr DWORD kBufferSize = 65536;

// Closes the WinHTTP handles on every path.
struct Handles {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  ~Handles() {
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
};

uint64_t parse_length(const wchar_t* text) {
  uint64_t value = 0;
  bool any = false;
  for (; *text != L'\0'; ++text) {
    if (*text < L'0' || *text > L'9') return 0;
    uint64_t next = value * 10 + static_cast<uint64_t>(*text - L'0');
    if (next / 10 != value) return 0;  // overflow
    value = next;
    any = true;
  }
  return any ? value : 0;
}

}  // namespace

bool http_download(const std::string& url, const std::string& dest_path, const DownloadProgressFn& progress,
                   std::string& error) {
  const std::wstring wide_url = utf8_to_wide(url);
  wchar_t host[256] = {};
  wchar_t path[2048] = {};
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  if (wide_url.empty() || !WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) {
    error = "bad URL";
    return false;
  }
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const std::string host_text = wide_to_utf8(host);

  Handles h;
  h.session = WinHttpOpen(L"TinLantern-Launcher", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (h.session == nullptr) {
    h.session = WinHttpOpen(L"TinLantern-Launcher", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (h.session == nullptr) {
    error = "WinHttpOpen failed";
    return false;
  }

  auto connect_error = [&] {
    error = "could not connect to " + host_text + " (error " + std::to_string(static_cast<unsigned long>(GetLastError())) +
            ")";
    return false;
  };
  h.connection = WinHttpConnect(h.session, host, parts.nPort, 0);
  if (h.connection == nullptr) return connect_error();
  h.request = WinHttpOpenRequest(h.connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
  if (h.request == nullptr) return connect_error();
  if (!WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return connect_error();
  }
  if (!WinHttpReceiveResponse(h.request, nullptr)) return connect_error();

  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  if (status != 200) {
    error = "server answered HTTP " + std::to_string(static_cast<unsigned long>(status));
    return false;
  }

  uint64_t expected = 0;
  wchar_t length_text[32] = {};  // 64 bytes
  size = sizeof length_text;
  if (WinHttpQueryHeaders(h.request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    expected = parse_length(length_text);
  }

  std::FILE* file = _wfopen(utf8_to_wide(dest_path).c_str(), L"wb");
  if (file == nullptr) {
    error = "cannot write " + dest_path;
    return false;
  }

  std::vector<char> buffer(kBufferSize, 0);
  uint64_t written = 0;
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(h.request, buffer.data(), kBufferSize, &got)) {
      error = "download interrupted";
      ok = false;
      break;
    }
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, got, file) != got) {
      error = "cannot write " + dest_path;
      ok = false;
      break;
    }
    written += got;
    if (progress && !progress(written, expected)) {
      error = "cancelled";
      ok = false;
      break;
    }
  }
  if (std::fclose(file) != 0 && ok) {
    error = "cannot write " + dest_path;
    ok = false;
  }
  if (ok && expected != 0 && written != expected) {
    error = "download incomplete";
    ok = false;
  }
  return ok;
}

}  // namespace platform
