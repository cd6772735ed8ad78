#include "tests/builder/http_download_test_support.h"

namespace tl::test {

// WinHTTP does not tell a refused connection from an unreachable host.
const char* const kConnectionRefusedText = "could not connect to 127.0.0.1 (connection refused or host unreachable)";

}  // namespace tl::test
