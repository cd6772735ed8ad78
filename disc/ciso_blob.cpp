// Placeholder until the CISO reader lands.
#include "disc/blob_readers.h"

namespace gc {

std::unique_ptr<BlobReader> open_ciso_blob(const std::string&, std::string& error) {
  error = "CISO images are not supported yet.";
  return nullptr;
}

}  // namespace gc
