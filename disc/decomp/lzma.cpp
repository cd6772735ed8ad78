// Raw LZMA: five property bytes (lc/lp/pb, dictionary size) and one range-coded
// stream decoded until the output is full.
#include "disc/decomp/decomp.h"
#include "disc/decomp/lzma_core.h"

namespace gc::decomp {

bool lzma_decode(const uint8_t* properties, const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len,
                 std::string* error) {
  return run_decoder(error, [&] {
    if (properties[0] > 9 * 5 * 5 - 1) throw Error("lzma: bad properties");
    // The dictionary size does not matter: the whole output is the dictionary.
    const lzma::Properties props = lzma::Properties::from_byte(properties[0]);
    lzma::Decoder decoder(props.lc + props.lp);
    decoder.set_properties(props);
    decoder.reset_state();
    size_t pos = 0;
    const lzma::Stop stop =
        decoder.decode(src, src + src_len, dst, 0, &pos, dst_len, true, "lzma: corrupt data");
    if (stop == lzma::Stop::EndMarker) throw Error("lzma: stream shorter than expected");
  });
}

}  // namespace gc::decomp
