// read_handle VALUE: reads from the file handle whose value (decimal) the
// parent had, from its start, and prints what it holds; prints "not
// inherited" when this process has no such file handle.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::strtoll(argv[1], nullptr, 10)));
  char text[256] = {};
  DWORD got = 0;
  if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(handle, text, sizeof text - 1, &got, nullptr)) {
    std::printf("not inherited\n");
    return 0;
  }
  std::printf("inherited: %s\n", text);
  return 0;
}
