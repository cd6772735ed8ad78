// crash: writes through a null pointer (a segmentation fault, an access
// violation on Windows).
#include <cstdint>

volatile std::uintptr_t null_address = 0;

int main() {
  *reinterpret_cast<volatile int*>(null_address) = 1;
  return 0;
}
