// make_container <plain.iso> <out> <ciso|gcz|wia|rvz>: packs a plain disc
// image into a container with the fixture writers (the demo's container
// copies). WIA and RVZ need the reference encoders.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/gcz_writer.h"
#include "tests/support/image_source.h"
#ifdef TL_HAVE_REFERENCE_CODECS
#include "tests/support/ref/wia_writer.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: make_container <plain.iso> <out> <ciso|gcz|wia|rvz>\n");
    return 2;
  }
  const std::string& in = args[1];
  const std::string& out = args[2];
  const std::string& kind = args[3];
  std::unique_ptr<tl::test::ImageSource> image = tl::test::ImageSource::from_file(in);
  if (!image) {
    std::fprintf(stderr, "error: cannot open %s\n", in.c_str());
    return 1;
  }
  bool ok = false;
  std::string error = "cannot write " + out;
  if (kind == "ciso") {
    ok = tl::test::write_ciso(*image, out);
  } else if (kind == "gcz") {
    ok = tl::test::write_gcz(*image, out);
  } else if (kind == "wia" || kind == "rvz") {
#ifdef TL_HAVE_REFERENCE_CODECS
    tl::test::WiaOptions options;
    options.rvz = kind == "rvz";
    options.method = options.rvz ? 5 : 4;  // Zstandard for RVZ, LZMA2 for WIA
    image.reset();
    ok = tl::test::write_wia_file(in, out, options, error);
#else
    error = "this build has no WIA/RVZ writer";
#endif
  } else {
    std::fprintf(stderr, "usage: make_container <plain.iso> <out> <ciso|gcz|wia|rvz>\n");
    return 2;
  }
  if (!ok) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
