// What differs between the systems in the download tests
// (http_download_test_<os>.cpp).
#pragma once

namespace tl::test {

// The error number in "could not connect to HOST (error N)" when nothing
// listens on the port.
extern const unsigned kConnectionRefusedError;

}  // namespace tl::test
