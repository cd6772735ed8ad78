// chatter BYTES: writes BYTES bytes made of numbered pieces of 16 bytes
// ("line 0000000001;", the last one cut short; no line feeds, which Windows
// would widen), in writes of 4 KiB that go in turn to standard output and
// standard error (which share the log), then exits with 0.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const size_t total = static_cast<size_t>(std::atoll(argv[1]));
  std::string text;
  char piece[32];
  for (long long n = 0; text.size() < total; ++n) {
    std::snprintf(piece, sizeof piece, "line %010lld;", n);
    text += piece;
  }
  text.resize(total);
  for (size_t at = 0, n = 0; at < total; at += 4096, ++n) {
    std::FILE* stream = n % 2 ? stderr : stdout;
    std::fwrite(text.data() + at, 1, text.size() - at < 4096 ? text.size() - at : 4096, stream);
    std::fflush(stream);
  }
  return 0;
}
