// The output pump's waiting and reading on Windows: overlapped reads of the
// program's pipe (a named pipe whose end of ours is overlapped) and a stop
// event, waited for together. wake[0] is the stop event, wake[1] the event
// of the overlapped read.
#include <windows.h>

#include "platform/output_pump.h"

namespace platform::pump {
namespace {

HANDLE handle_of(NativeHandle native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

bool open_wake(Ends& ends) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop == nullptr || ready == nullptr) {
    if (stop) CloseHandle(stop);
    if (ready) CloseHandle(ready);
    return false;
  }
  ends.wake[0] = reinterpret_cast<NativeHandle>(stop);
  ends.wake[1] = reinterpret_cast<NativeHandle>(ready);
  return true;
}

void close_wake(Ends& ends) {
  CloseHandle(handle_of(ends.wake[0]));
  CloseHandle(handle_of(ends.wake[1]));
}

void wake(Ends& ends) { SetEvent(handle_of(ends.wake[0])); }

size_t wait_and_read(Ends& ends, char* buffer, size_t size, bool& finishing, bool& ended) {
  HANDLE pipe = handle_of(ends.pipe);
  if (finishing) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      ended = true;
      return 0;
    }
    if (available == 0) return 0;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = handle_of(ends.wake[1]);
  ResetEvent(overlapped.hEvent);
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (ReadFile(pipe, buffer, wanted, &got, &overlapped)) return got;
  if (GetLastError() != ERROR_IO_PENDING) {
    ended = true;  // the program's end is closed: the output has ended
    return 0;
  }
  if (!finishing) {
    HANDLE events[2] = {overlapped.hEvent, handle_of(ends.wake[0])};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      finishing = true;
      CancelIoEx(pipe, &overlapped);
    }
  }
  // After a cancel the read may still have completed with data.
  if (!GetOverlappedResult(pipe, &overlapped, &got, TRUE)) {
    ended = GetLastError() != ERROR_OPERATION_ABORTED;
    return 0;
  }
  return got;
}

void write_log(Ends& ends, const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(handle_of(ends.log), data, piece, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

void close_all(Ends& ends) {
  CloseHandle(handle_of(ends.pipe));
  CloseHandle(handle_of(ends.log));
  close_wake(ends);
}

}  // namespace platform::pump
