#include "tests/builder/http_download_test_support.h"

namespace tl::test {

const unsigned kConnectionRefusedError = 12029;  // ERROR_WINHTTP_CANNOT_CONNECT

}  // namespace tl::test
