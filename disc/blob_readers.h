// Constructors of the concrete readers, used only by open_blob. Each opens the
// file itself and checks its container header; on failure it returns null and
// sets `error` to the user message.
#pragma once

#include <memory>
#include <string>

#include "disc/blob.h"

namespace gc {

std::unique_ptr<BlobReader> open_plain_blob(const std::string& path, std::string& error);
std::unique_ptr<BlobReader> open_ciso_blob(const std::string& path, std::string& error);
std::unique_ptr<BlobReader> open_gcz_blob(const std::string& path, std::string& error);
std::unique_ptr<BlobReader> open_wia_blob(const std::string& path, bool rvz, std::string& error);

}  // namespace gc
