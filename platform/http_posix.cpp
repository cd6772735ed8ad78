// One file over HTTP or HTTPS with libcurl: redirects followed (http and https
// only), certificates checked against the system's store, proxies from the
// environment. The status is checked when the final response's headers are
// complete, before the destination is opened, so an error answer leaves an
// existing file alone. The transfer runs through libcurl's multi interface
// in steps of at most 100 ms, so that a cancel and a stall are seen at once
// whatever the transfer waits for (name, connection, TLS, body).
#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/http.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/speed_watch.h"
#include "platform/write_error.h"

namespace platform {
namespace {

constexpr long kBufferSize = 65536;  // bytes handed to us per write
constexpr long kMaxRedirects = 10;
constexpr long kConnectSeconds = 60;
constexpr int kStepMs = 100;

struct Transfer {
  CURL* curl = nullptr;
  const std::string* dest_path = nullptr;
  const DownloadProgressFn* progress = nullptr;
  const DownloadLimits* limits = nullptr;
  std::FILE* file = nullptr;  // written through its descriptor, unbuffered
  int fd = -1;

  // Headers of the current response.
  bool has_location = false;
  // The final (non-redirect) response's headers are complete.
  bool final_headers = false;
  long status = 0;
  uint64_t expected = 0;
  uint64_t written = 0;

  bool write_failed = false;
  bool refused = false;  // the destination could not be opened
  int write_errno = 0;
  bool cancelled = false;
  bool too_big = false;
};

bool starts_with_nocase(const char* text, size_t size, const char* prefix) {
  size_t n = std::strlen(prefix);
  return size >= n && strncasecmp(text, prefix, n) == 0;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The destination as the builder opens every file it writes: a regular file
// only, never through a link, and without blocking on a FIFO.
bool open_destination(Transfer& t) {
  errno = 0;
  t.file = open_file_no_follow(*t.dest_path);
  if (t.file == nullptr) {
    t.refused = true;
    t.write_errno = errno;
    return false;
  }
  t.fd = fileno(t.file);
  return true;
}

// Why the destination could not be opened: "cannot write PATH", with what is
// in the way when it is not a regular file of its own.
std::string refusal_text(const std::string& path, int error_number) {
  struct stat info;
  if (is_openable_path(path) && lstat(path.c_str(), &info) == 0) {
    const std::string shown = display_path(path);
    if (S_ISLNK(info.st_mode)) return "cannot write " + shown + " (a symbolic link is in the way)";
    if (!S_ISREG(info.st_mode)) return "cannot write " + shown + " (not a regular file)";
    if (info.st_nlink != 1) return "cannot write " + shown + " (the file has other hard links)";
  }
  return write_failure_text(path, error_number);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t.final_headers) return n;  // trailers after the body
  if (starts_with_nocase(data, n, "HTTP/")) {
    t.has_location = false;
  } else if (starts_with_nocase(data, n, "location:")) {
    t.has_location = true;
  } else if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    // The end of one response's headers.
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status / 100 == 1 || (is_redirect(status) && t.has_location)) return n;  // another response follows
    t.final_headers = true;
    t.status = status;
    if (status != 200) return 0;  // stop: nothing of the body is wanted
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      t.expected = static_cast<uint64_t>(length);
    }
    if (t.expected > t.limits->max_bytes) {
      t.too_big = true;
      return 0;
    }
    if (!open_destination(t)) return 0;
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t.fd < 0) return 0;  // a body without accepted headers: never expected
  if (n > t.limits->max_bytes - t.written) {
    t.too_big = true;
    return 0;
  }
  size_t left = n;
  const char* at = data;
  while (left > 0) {
    ssize_t put = write(t.fd, at, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      t.write_failed = true;
      t.write_errno = put < 0 ? errno : ENOSPC;
      return 0;
    }
    at += put;
    left -= static_cast<size_t>(put);
  }
  t.written += n;
  if (*t.progress && !(*t.progress)(t.written, t.expected)) {
    t.cancelled = true;
    return 0;
  }
  return n;
}

// The host of an address that libcurl understands with an http or https
// scheme; false for anything else.
bool split_url(const std::string& url, std::string& host) {
  CURLU* parts = curl_url();
  if (parts == nullptr) return false;
  bool ok = false;
  char* scheme = nullptr;
  char* name = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &name, 0) == CURLUE_OK) {
    ok = (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0) && name[0] != '\0';
    host = name;
  }
  curl_free(scheme);
  curl_free(name);
  curl_url_cleanup(parts);
  return ok;
}

// What went wrong on the way to an answer, in words: "could not connect to
// HOST (reason)", or what became of a connection that was made. Codes
// without words keep their number ("(error N)").
std::string connection_failure_text(CURL* curl, const std::string& host, CURLcode rc) {
  long os_error = 0;
  if (curl != nullptr) curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: return "could not connect to " + host + " (the name is not known)";
    case CURLE_COULDNT_RESOLVE_PROXY: return "could not connect to " + host + " (the proxy's name is not known)";
    case CURLE_COULDNT_CONNECT:
      if (os_error == ECONNREFUSED) return "could not connect to " + host + " (connection refused)";
      if (os_error == EHOSTUNREACH || os_error == ENETUNREACH) {
        return "could not connect to " + host + " (host unreachable)";
      }
      if (os_error == ETIMEDOUT) return "could not connect to " + host + " (timed out)";
      break;
    case CURLE_OPERATION_TIMEDOUT: return "could not connect to " + host + " (timed out)";
    case CURLE_SSL_CONNECT_ERROR: return "could not connect to " + host + " (the secure connection failed)";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "could not connect to " + host + " (the server's certificate is not trusted)";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      if (os_error == ECONNRESET || os_error == 0) return "the connection to " + host + " was reset";
      return "the connection to " + host + " broke (" + std::strerror(static_cast<int>(os_error)) + ")";
    case CURLE_GOT_NOTHING: return host + " closed the connection without an answer";
    case CURLE_WEIRD_SERVER_REPLY: return host + " did not answer in HTTP";
    default: break;
  }
  return "could not connect to " + host + " (error " + std::to_string(static_cast<unsigned>(rc)) + ")";
}

}  // namespace

bool http_download(const std::string& url, const std::string& dest_path, const DownloadProgressFn& progress,
                   const DownloadLimits& limits, std::string& error) {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::string host;
  if (url.find('\0') != std::string::npos || !split_url(url, host)) {
    error = "bad URL";
    return false;
  }
  CURL* curl = curl_easy_init();
  CURLM* multi = curl ? curl_multi_init() : nullptr;
  if (curl == nullptr || multi == nullptr) {
    if (curl) curl_easy_cleanup(curl);
    error = connection_failure_text(nullptr, host, CURLE_FAILED_INIT);
    return false;
  }

  Transfer t;
  t.curl = curl;
  t.dest_path = &dest_path;
  t.progress = &progress;
  t.limits = &limits;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "TinLantern-Launcher");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  // The transfer in short steps; between them the cancel and the speed.
  SpeedWatch speed(limits.min_speed, limits.speed_seconds);
  bool too_slow = false;
  CURLcode rc = CURLE_OK;
  curl_multi_add_handle(multi, curl);
  for (int running = 1;;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      rc = CURLE_OK;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) rc = message->data.result;
      }
      break;
    }
    if (limits.cancelled && limits.cancelled()) {
      t.cancelled = true;
      break;
    }
    speed.note(t.written);
    if (speed.too_slow()) {
      too_slow = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kStepMs, nullptr);
  }
  // Worded while the handle still knows the system's error.
  const std::string failure = rc == CURLE_OK ? std::string() : connection_failure_text(curl, host, rc);
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  curl_easy_cleanup(curl);

  bool closed = true;
  int close_errno = 0;
  if (t.file != nullptr && std::fclose(t.file) != 0) {
    closed = false;
    close_errno = errno;
  }

  if (t.cancelled) {
    error = "cancelled";
    return false;
  }
  if (t.too_big) {
    error = "the server sent more than " + size_text(limits.max_bytes);
    return false;
  }
  if (too_slow) {
    error = "the server sent " + speed.describe();
    return false;
  }
  if (t.refused) {
    error = refusal_text(dest_path, t.write_errno);
    return false;
  }
  if (t.write_failed || !closed) {
    error = write_failure_text(dest_path, t.write_failed ? t.write_errno : close_errno);
    return false;
  }
  if (rc == CURLE_TOO_MANY_REDIRECTS) {
    error = "redirect loop: more than " + std::to_string(kMaxRedirects) + " redirects";
    return false;
  }
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
    // The address itself was checked: this came with a redirect.
    error = "redirected to an address that is not http or https";
    return false;
  }
  if (!t.final_headers) {
    error = rc == CURLE_OK ? connection_failure_text(nullptr, host, CURLE_GOT_NOTHING) : failure;
    return false;
  }
  if (t.status != 200) {
    error = "server answered HTTP " + std::to_string(t.status);
    return false;
  }
  if (rc == CURLE_PARTIAL_FILE) {
    error = "download incomplete";
    return false;
  }
  if (rc != CURLE_OK) {
    error = "download interrupted";
    return false;
  }
  if (t.expected != 0 && t.written != t.expected) {
    error = "download incomplete";
    return false;
  }
  return true;
}

}  // namespace platform
