// Guest memory checks on Windows: VirtualAlloc, a vectored exception handler,
// WriteFile and TerminateProcess.
#include "platform/guest_memory.h"

#include <windows.h>

namespace platform {

namespace {

void (*g_handler)(const void*) = nullptr;

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (g_handler && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
    g_handler(reinterpret_cast<const void*>(record->ExceptionInformation[1]));
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void* reserve_inaccessible(uint64_t size) {
  return VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_RESERVE, PAGE_NOACCESS);
}

void on_access_fault(void (*handler)(const void* address)) {
  g_handler = handler;
  AddVectoredExceptionHandler(1, on_exception);
}

bool write_standard(int stream, const void* bytes, size_t size) {
  HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    size -= written;
  }
  return true;
}

void exit_now(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

}  // namespace platform
