// A build-kit folder laid out like the installed one, for tests that run the
// game builder: the recompiler, the runtime headers and libraries from the
// build tree, and the platform's kit.ini, optionally with some keys changed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tl::test {

struct KitFolderInputs {
  std::string dolxlate;         // the built recompiler, copied to <kit>/dolxlate<exe suffix>
  std::string runtime_include;  // folder holding ggfq/*.h, copied to <kit>/runtime/include
  // Copied to <kit>/runtime/lib as libggfq_main.a, libggfq_runtime.a,
  // libgc_dol.a and libtl_platform.a, and (when named) libggfq_display.a,
  // libSDL2.a and libboost_context.a (the runtime's fibers on POSIX).
  std::string lib_ggfq_main;
  std::string lib_ggfq_display;
  std::string lib_sdl2;
  std::string lib_ggfq_runtime;
  std::string lib_gc_dol;
  std::string lib_tl_platform;
  std::string lib_boost_context;
  std::string kit_ini;  // the kit.ini to start from (the platform kit of the source tree)
  // (key, value): every line of that key is replaced by "key = value"; a key
  // the file lacks is appended. A later pair for the same key wins.
  std::vector<std::pair<std::string, std::string>> overrides;
};

// Creates `kit_dir` (with parents) and fills it. Only what is named is copied:
// an empty input path is left out. False with `error` on a failed copy.
bool make_kit_folder(const std::string& kit_dir, const KitFolderInputs& in, std::string& error);

// Changes or adds keys of an existing <kit_dir>/kit.ini the same way.
bool edit_kit_ini(const std::string& kit_dir, const std::vector<std::pair<std::string, std::string>>& overrides,
                  std::string& error);

}  // namespace tl::test

// With the compile definitions of tl_use_kit_folder (tests/builder/kit_folder.cmake):
// the build tree's recompiler, runtime and platform kit.ini (in sanitizer
// builds with an override that links the game with the sanitizers' runtimes;
// add a test's own overrides after it).
#if defined(TL_KIT_DOLXLATE)
namespace tl::test {
inline KitFolderInputs build_tree_kit_inputs() {
  KitFolderInputs in;
  in.dolxlate = TL_KIT_DOLXLATE;
  in.runtime_include = TL_KIT_RUNTIME_INCLUDE;
  in.lib_ggfq_main = TL_KIT_LIB_GGFQ_MAIN;
  in.lib_ggfq_display = TL_KIT_LIB_GGFQ_DISPLAY;
  in.lib_sdl2 = TL_KIT_LIB_SDL2;
  in.lib_ggfq_runtime = TL_KIT_LIB_GGFQ_RUNTIME;
  in.lib_gc_dol = TL_KIT_LIB_GC_DOL;
  in.lib_tl_platform = TL_KIT_LIB_TL_PLATFORM;
  in.lib_boost_context = TL_KIT_LIB_BOOST_CONTEXT;
  in.kit_ini = TL_KIT_INI;
#if defined(TL_KIT_SANITIZE_LINK)
  in.overrides = {{"link", TL_KIT_SANITIZE_LINK}};
#endif
  return in;
}
}  // namespace tl::test
#endif
