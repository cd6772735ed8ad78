// crash: writes through a null pointer (a segmentation fault, an access
// violation on Windows). In sanitizer builds the fault is left to the system,
// so the exit status is the one a user's program would get.
#include <cstdint>

extern "C" const char* __asan_default_options() { return "handle_segv=0"; }
extern "C" const char* __ubsan_default_options() { return "handle_segv=0"; }

volatile std::uintptr_t null_address = 0;

__attribute__((no_sanitize("undefined"))) int main() {
  *reinterpret_cast<volatile int*>(null_address) = 1;
  return 0;
}
