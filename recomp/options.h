// Options of one dolxlate run, filled from the command line.
#pragma once

#include <string>

namespace recomp {

struct Options {
  std::string input;    // main.dol or a plain disc image
  std::string out_dir;
  std::string map_path;  // empty unless --map was given
  bool comments = true;
  bool data_scan = true;
  unsigned functions_per_file = 256;
};

}  // namespace recomp
