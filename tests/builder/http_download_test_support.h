// What differs between the systems in the download tests
// (http_download_test_<os>.cpp).
#pragma once

namespace tl::test {

// The error when nothing listens on the port.
extern const char* const kConnectionRefusedText;

}  // namespace tl::test
