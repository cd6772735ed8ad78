// start_child PROGRAM PID_FILE: starts PROGRAM with the argument 60 (a
// sleeper) as a process of its own without waiting for it, as a compiler
// driver starts the compiler proper; writes the child's process id to
// PID_FILE, prints "spawned" and sleeps 60 s.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  if (args.size() < 3) return 100;
  std::wstring command_line = L"\"" + platform::utf8_to_wide(args[1]) + L"\" 60";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return 101;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::FILE* pid_file = platform::open_file(args[2], "wb");
  if (!pid_file) return 102;
  std::fprintf(pid_file, "%lu", static_cast<unsigned long>(info.dwProcessId));
  std::fclose(pid_file);
  std::printf("spawned\n");
  std::fflush(stdout);
  Sleep(60000);
  return 0;
}
