#include <curl/curl.h>

#include "tests/builder/http_download_test_support.h"

namespace tl::test {

const unsigned kConnectionRefusedError = CURLE_COULDNT_CONNECT;

}  // namespace tl::test
