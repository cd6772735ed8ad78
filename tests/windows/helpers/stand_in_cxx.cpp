// stand_in_cxx: a compiler driver for a build kit where no real Windows
// compiler exists (under wine the builder cannot drive a Linux one).
//   ... -c SOURCE -o OBJECT   checks SOURCE is readable and writes OBJECT
//   ... OBJECTS... -o EXE     checks every *.o is one of ours and writes EXE
//                             as a copy of this program
//   (no -o)                   plays the built game: prints its arguments
// Flags, usually given through the kit's compiler_flags:
//   --fail      exit code 3 after writing nothing
//   --slow      starts a copy of itself that writes its process id to
//               SOURCE.child.pid and sleeps 60 s (as a driver starts the
//               compiler proper), writes its own id to SOURCE.pid (or
//               EXE.pid), then sleeps 60 s before doing its work, so it can be
//               cancelled
// (--child PID_FILE is that copy.)
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <process.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

bool write_text(const std::string& path, const std::string& text) {
  std::FILE* f = platform::open_file(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char kObjectMark[] = "stand-in object of ";

}  // namespace

// Starts this program again as "--child PID_FILE" without waiting for it.
bool start_child(const std::string& self, const std::string& pid_file) {
  std::wstring command_line = L"\"" + platform::utf8_to_wide(self) + L"\" --child \"" +
                              platform::utf8_to_wide(pid_file) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  if (args.size() == 3 && args[1] == "--child") {
    write_text(args[2], std::to_string(_getpid()));
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  std::string out, source;
  bool compile = false, fail = false, slow = false;
  std::vector<std::string> objects;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "-c" && i + 1 < args.size()) {
      compile = true;
      source = args[++i];
    } else if (args[i] == "--fail") {
      fail = true;
    } else if (args[i] == "--slow") {
      slow = true;
    } else if (ends_with(args[i], ".o")) {
      objects.push_back(args[i]);
    }
  }

  if (out.empty()) {
    std::printf("stand-in game");
    for (size_t i = 1; i < args.size(); ++i) std::printf(" %s", args[i].c_str());
    std::printf("\n");
    return 0;
  }
  if (slow) {
    if (!start_child(args[0], (compile ? source : out) + ".child.pid")) return 4;
    write_text((compile ? source : out) + ".pid", std::to_string(_getpid()));
    std::this_thread::sleep_for(std::chrono::seconds(60));
  }
  if (fail) {
    std::fprintf(stderr, "stand_in_cxx: failing as asked\n");
    return 3;
  }
  if (compile) {
    std::vector<uint8_t> text = platform::read_whole_file(source);
    if (text.empty()) {
      std::fprintf(stderr, "stand_in_cxx: cannot read %s\n", source.c_str());
      return 1;
    }
    return write_text(out, kObjectMark + source + "\n") ? 0 : 1;
  }
  if (objects.empty()) {
    std::fprintf(stderr, "stand_in_cxx: nothing to link\n");
    return 1;
  }
  for (const std::string& object : objects) {
    std::vector<uint8_t> text = platform::read_whole_file(object);
    if (std::string(text.begin(), text.end()).rfind(kObjectMark, 0) != 0) {
      std::fprintf(stderr, "stand_in_cxx: %s is not an object of ours\n", object.c_str());
      return 1;
    }
  }
  std::vector<uint8_t> self = platform::read_whole_file(args[0]);
  if (self.empty()) return 1;
  return write_text(out, std::string(self.begin(), self.end())) ? 0 : 1;
}
