// The generated files: recomp_funcs.h, funcs_NNN.cpp and func_table.cpp.
#pragma once

#include <string>

#include "disc/dol.h"
#include "recomp/analysis.h"
#include "recomp/options.h"
#include "recomp/stats.h"

namespace recomp {

// Writes every file into options.out_dir, emitting each function on the way.
// On failure sets `error` ("cannot create <dir>" or "write failed").
bool write_output(const gc::DolImage& dol, const Analysis& analysis, const Options& options,
                  RecompStats& stats, std::string& error);

}  // namespace recomp
