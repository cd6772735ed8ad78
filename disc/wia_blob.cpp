// Placeholder until the WIA/RVZ reader lands.
#include "disc/blob_readers.h"

namespace gc {

std::unique_ptr<BlobReader> open_wia_blob(const std::string&, bool rvz, std::string& error) {
  error = rvz ? "RVZ images are not supported yet." : "WIA images are not supported yet.";
  return nullptr;
}

}  // namespace gc
