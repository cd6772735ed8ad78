// Placeholder until the GCZ reader lands.
#include "disc/blob_readers.h"

namespace gc {

std::unique_ptr<BlobReader> open_gcz_blob(const std::string&, std::string& error) {
  error = "GCZ images are not supported yet.";
  return nullptr;
}

}  // namespace gc
