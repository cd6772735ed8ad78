// One file over HTTP or HTTPS with WinHTTP: proxies, redirects, TLS and
// certificate checks are the system's. The status is checked before the
// destination is opened, so an error answer leaves an existing file alone.
//
// WinHTTP's calls block, and not every wait in them (name resolution, TLS
// set-up, a stalled body) ends when the request handle is closed. So the
// transfer runs on a thread of its own that hands the body over in chunks,
// while the calling thread writes them, reports progress and looks at the
// cancel request and the speed every 50 ms. To stop, it marks the transfer
// abandoned; when the transfer thread is inside a call on the request, the
// caller closes the request to end that call, else the thread closes it
// itself before its next call. Either way the handle is closed once, and
// never used after it is closed (a closed handle's value may be given to the
// next download's request). The caller returns at once; a transfer thread
// still stuck in a call ends on its own later and touches nothing of the
// caller's.
#include <windows.h>
#include <winhttp.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "platform/platform.h"
#include "platform/speed_watch.h"
#include "platform/write_error.h"

namespace platform {
namespace {

constexpr DWORD kBufferSize = 65536;
constexpr size_t kMostQueued = 8;  // chunks the transfer may be ahead of the writer
constexpr auto kLook = std::chrono::milliseconds(50);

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

// What the transfer thread and the caller share; kept alive by both.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  // Set by the transfer.
  bool answered = false;  // the response's headers are in
  DWORD status = 0;
  uint64_t expected = 0;
  std::deque<std::vector<char>> chunks;
  bool ended = false;           // the body is complete, or the transfer failed
  std::string failure;          // why it failed ("" at a complete body)
  // Set by the caller: stop at the next chance and touch nothing more.
  bool abandoned = false;
  // The open request handle; null once whoever closes it has taken it.
  HINTERNET request = nullptr;
  // The transfer thread is inside a call on `request`.
  bool in_call = false;
};

// The transfer thread's side: a call on the request is made only between
// begin_call (false once the caller has abandoned the transfer) and
// end_call.
bool begin_call(Shared& shared) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.abandoned || shared.request == nullptr) return false;
  shared.in_call = true;
  return true;
}

void end_call(Shared& shared) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.in_call = false;
}

// Closes the request unless the caller already has; taken under the lock so
// that it is closed once.
void close_request(Shared& shared) {
  HINTERNET request = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    request = shared.request;
    shared.request = nullptr;
  }
  if (request) WinHttpCloseHandle(request);
}

// The caller's side: abandons the transfer, and closes the request only when
// a call on it is under way (closing ends that call where the system
// allows); the thread makes no call after this.
void abandon(Shared& shared) {
  HINTERNET request = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.abandoned = true;
    if (shared.in_call) {
      request = shared.request;
      shared.request = nullptr;
    }
    shared.changed.notify_all();
  }
  if (request) WinHttpCloseHandle(request);
}

constexpr int kMaxRedirects = 10;

// An address split for WinHTTP.
struct Address {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;
  bool secure = false;
};

// False for anything but an absolute http or https address.
bool split_address(const std::wstring& url, Address& out) {
  wchar_t host[256] = {};
  wchar_t path[2048] = {};
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  out.host = host;
  out.port = parts.nPort;
  out.path = path;
  out.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// A Location header's address made absolute against the address it came from.
std::wstring resolve_location(const Address& from, const std::wstring& location) {
  if (location.find(L"://") != std::wstring::npos) return location;
  std::wstring base = std::wstring(from.secure ? L"https://" : L"http://") + from.host + L":" +
                      std::to_wstring(from.port);
  if (!location.empty() && location[0] == L'/') return base + location;
  const size_t slash = from.path.rfind(L'/');
  return base + (slash == std::wstring::npos ? L"/" : from.path.substr(0, slash + 1)) + location;
}

std::wstring location_of(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return L"";
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return L"";
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

bool is_redirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What went wrong on the way to an answer, in words: "could not connect to
// HOST (reason)", or what became of a connection that was made. Codes
// without words keep their number ("(error N)").
std::string connection_failure_text(const std::string& host, DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "could not connect to " + host + " (the name is not known)";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "could not connect to " + host + " (connection refused or host unreachable)";
    case ERROR_WINHTTP_TIMEOUT: return "could not connect to " + host + " (timed out)";
    case ERROR_WINHTTP_SECURE_FAILURE: return "could not connect to " + host + " (the secure connection failed)";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to " + host + " was reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return host + " did not answer in HTTP";
    default: break;
  }
  return "could not connect to " + host + " (error " + std::to_string(static_cast<unsigned long>(code)) + ")";
}

// Closes the WinHTTP handles when the transfer is over.
struct Handles {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  void close_connection() {
    if (connection) WinHttpCloseHandle(connection);
    connection = nullptr;
  }
  ~Handles() {
    close_connection();
    if (session) WinHttpCloseHandle(session);
  }
};

// The transfer thread: connects, sends, receives (following redirects
// itself, so that loops and other schemes can be told apart), then reads the
// body into chunks for the caller until the end, a failure or the caller's
// stop.
void transfer(std::shared_ptr<Shared> shared, Address address) {
  std::string failure;
  // However the transfer ends, the caller hears of it.
  struct Ending {
    Shared& shared;
    std::string& failure;
    ~Ending() {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.failure = failure;
      shared.ended = true;
      shared.changed.notify_all();
    }
  } ending{*shared, failure};
  auto fail = [&](const std::string& why) { failure = why; };
  auto connect_failure = [&](DWORD code) { return connection_failure_text(wide_to_utf8(address.host), code); };
  Handles h;
  h.session = WinHttpOpen(L"TinLantern-Launcher", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (h.session == nullptr) {
    h.session = WinHttpOpen(L"TinLantern-Launcher", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (h.session == nullptr) return fail("WinHttpOpen failed");

  HINTERNET request = nullptr;
  // Ends the transfer when the caller has abandoned it; the request is closed
  // here unless the caller closed it.
  auto cancelled = [&] {
    close_request(*shared);
    fail("cancelled");
  };
  for (int redirects = 0;; ++redirects) {
    h.close_connection();
    h.connection = WinHttpConnect(h.session, address.host.c_str(), address.port, 0);
    if (h.connection == nullptr) return fail(connect_failure(GetLastError()));
    request = WinHttpOpenRequest(h.connection, L"GET", address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0);
    if (request == nullptr) return fail(connect_failure(GetLastError()));
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->abandoned) {
        WinHttpCloseHandle(request);
        return fail("cancelled");
      }
      shared->request = request;
    }
    // From here on every call on the request is made between begin_call and
    // end_call: the caller may close it during one (which then fails), never
    // between them.
    if (!begin_call(*shared)) return cancelled();
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr)) {
      const DWORD code = GetLastError();
      end_call(*shared);
      close_request(*shared);
      return fail(connect_failure(code));
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    const std::wstring location = is_redirect(status) ? location_of(request) : L"";
    end_call(*shared);
    if (location.empty()) break;
    close_request(*shared);
    if (redirects == kMaxRedirects) {
      return fail("redirect loop: more than " + std::to_string(kMaxRedirects) + " redirects");
    }
    if (!split_address(resolve_location(address, location), address)) {
      return fail("redirected to an address that is not http or https");
    }
  }
  if (!begin_call(*shared)) return cancelled();
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  uint64_t expected = 0;
  wchar_t length_text[32] = {};  // 64 bytes
  size = sizeof length_text;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    expected = parse_length(length_text);
  }
  end_call(*shared);
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->answered = true;
    shared->status = status;
    shared->expected = expected;
    shared->changed.notify_all();
  }
  if (status != 200) {
    close_request(*shared);
    return;
  }
  for (;;) {
    std::vector<char> chunk(kBufferSize);
    DWORD got = 0;
    if (!begin_call(*shared)) return cancelled();
    const bool read = WinHttpReadData(request, chunk.data(), kBufferSize, &got) != FALSE;
    end_call(*shared);
    if (!read || got == 0) {
      close_request(*shared);
      return fail(read ? "" : "download interrupted");
    }
    chunk.resize(got);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->abandoned || shared->chunks.size() < kMostQueued; });
    if (shared->abandoned) {
      lock.unlock();
      return cancelled();
    }
    shared->chunks.push_back(std::move(chunk));
    shared->changed.notify_all();
  }
}

}  // namespace

bool http_download(const std::string& url, const std::string& dest_path, const DownloadProgressFn& progress,
                   const DownloadLimits& limits, std::string& error) {
  Address address;
  if (!split_address(utf8_to_wide(url), address)) {
    error = "bad URL";
    return false;
  }

  auto shared = std::make_shared<Shared>();
  std::thread worker;
  try {
    worker = std::thread(transfer, shared, address);
  } catch (const std::system_error&) {
    error = connection_failure_text(wide_to_utf8(address.host), ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Ends the transfer: waits for a thread that is done, lets go of one that
  // is still stuck in a call.
  auto finish = [&](bool stop) {
    if (stop) {
      abandon(*shared);
      bool done;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        done = shared->ended;
      }
      if (!done) {
        worker.detach();
        return;
      }
    }
    worker.join();
  };

  SpeedWatch speed(limits.min_speed, limits.speed_seconds);
  // Between looks at the transfer: the cancel request and the speed.
  auto must_stop = [&](uint64_t written) {
    if (limits.cancelled && limits.cancelled()) {
      error = "cancelled";
      return true;
    }
    speed.note(written);
    if (speed.too_slow()) {
      error = "the server sent " + speed.describe();
      return true;
    }
    return false;
  };

  // The response's headers (or the end of a transfer that failed before).
  DWORD status = 0;
  uint64_t expected = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      if (shared->changed.wait_for(lock, kLook, [&] { return shared->answered || shared->ended; })) {
        if (!shared->answered) {
          error = shared->failure;
          lock.unlock();
          finish(false);
          return false;
        }
        status = shared->status;
        expected = shared->expected;
        break;
      }
    }
    if (must_stop(0)) {
      finish(true);
      return false;
    }
  }
  if (status != 200) {
    error = "server answered HTTP " + std::to_string(static_cast<unsigned long>(status));
    finish(true);
    return false;
  }
  if (expected > limits.max_bytes) {
    error = "the server sent more than " + size_text(limits.max_bytes);
    finish(true);
    return false;
  }
  // As the builder opens every file it writes: a regular file of its own,
  // never through a link or other reparse point.
  errno = 0;
  std::FILE* file = open_file_no_follow(dest_path);
  if (file == nullptr) {
    error = write_failure_text(dest_path, errno);
    finish(true);
    return false;
  }

  // The body, chunk by chunk.
  uint64_t written = 0;
  bool ok = true;
  for (;;) {
    std::deque<std::vector<char>> chunks;
    bool ended = false;
    std::string failure;
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->changed.wait_for(lock, kLook, [&] { return !shared->chunks.empty() || shared->ended; });
      chunks.swap(shared->chunks);
      ended = shared->ended;
      failure = shared->failure;
      shared->changed.notify_all();  // room in the queue
    }
    for (const std::vector<char>& chunk : chunks) {
      if (chunk.size() > limits.max_bytes - written) {
        error = "the server sent more than " + size_text(limits.max_bytes);
        ok = false;
      } else if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
        error = write_failure_text(dest_path, errno);
        ok = false;
      } else {
        written += chunk.size();
        if (progress && !progress(written, expected)) {
          error = "cancelled";
          ok = false;
        }
      }
      if (!ok) break;
    }
    if (ok && ended) {
      // The end comes after the last chunk it queued.
      finish(false);
      if (!failure.empty()) {
        error = failure;
        ok = false;
      }
      break;
    }
    if (!ok || must_stop(written)) {
      ok = false;
      finish(true);
      break;
    }
  }
  if (std::fclose(file) != 0 && ok) {
    error = write_failure_text(dest_path, errno);
    ok = false;
  }
  if (ok && expected != 0 && written != expected) {
    error = "download incomplete";
    ok = false;
  }
  return ok;
}

}  // namespace platform
