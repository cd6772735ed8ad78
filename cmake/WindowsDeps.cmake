# SDL2 and Dear ImGui for the Windows build of the launcher. Debian has no
# MinGW builds of them; scripts/win-deps.sh cross-builds both from Debian's
# source packages into a prefix, and this file turns that prefix into the
# targets the window's CMake code uses natively through pkg-config:
#
#   PkgConfig::TL_SDL2   SDL2 (static) with the system libraries it needs
#   PkgConfig::TL_IMGUI  Dear ImGui with its SDL2 and OpenGL 3 back ends
#   SDL2::SDL2main       SDL's WinMain, which hands UTF-8 arguments to main
#
# and sets TL_SDL2_FOUND, TL_IMGUI_FOUND and TL_IMGUI_BACKENDS. Nothing is set
# when the prefix lacks the libraries: the launcher is then not built.

set(TL_WIN_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
    "Prefix holding SDL2 and Dear ImGui cross-built for Windows (scripts/win-deps.sh PREFIX)")

set(TL_SDL2_FOUND FALSE)
set(TL_IMGUI_FOUND FALSE)
set(_tl_deps_libs "${TL_WIN_DEPS}/lib/libSDL2.a" "${TL_WIN_DEPS}/lib/libSDL2main.a" "${TL_WIN_DEPS}/lib/libimgui.a")
set(_tl_deps_missing)
foreach(_tl_file ${_tl_deps_libs} "${TL_WIN_DEPS}/include/SDL2/SDL.h" "${TL_WIN_DEPS}/include/imgui/imgui.h"
        "${TL_WIN_DEPS}/include/imgui/backends/imgui_impl_sdl.h")
  if(NOT EXISTS "${_tl_file}")
    list(APPEND _tl_deps_missing "${_tl_file}")
  endif()
endforeach()
if(_tl_deps_missing)
  message(STATUS "SDL2/Dear ImGui for Windows not found in TL_WIN_DEPS=${TL_WIN_DEPS} "
                 "(run scripts/win-deps.sh ${TL_WIN_DEPS}); missing: ${_tl_deps_missing}")
  return()
endif()

if(NOT TARGET PkgConfig::TL_SDL2)
  add_library(PkgConfig::TL_SDL2 STATIC IMPORTED)
  set_target_properties(PkgConfig::TL_SDL2 PROPERTIES
    IMPORTED_LOCATION "${TL_WIN_DEPS}/lib/libSDL2.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TL_WIN_DEPS}/include/SDL2"
    INTERFACE_LINK_LIBRARIES "m;user32;gdi32;winmm;imm32;ole32;oleaut32;version;uuid;advapi32;setupapi;shell32;dinput8")

  add_library(PkgConfig::TL_IMGUI STATIC IMPORTED)
  set_target_properties(PkgConfig::TL_IMGUI PROPERTIES
    IMPORTED_LOCATION "${TL_WIN_DEPS}/lib/libimgui.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TL_WIN_DEPS}/include/imgui"
    INTERFACE_LINK_LIBRARIES "PkgConfig::TL_SDL2;opengl32")

  # The C runtime's main calls WinMain, which SDL2main defines; so mingw32
  # must come before SDL2main on the link line, and SDL2 after it.
  add_library(SDL2::SDL2main INTERFACE IMPORTED)
  set_target_properties(SDL2::SDL2main PROPERTIES
    INTERFACE_LINK_LIBRARIES "mingw32;${TL_WIN_DEPS}/lib/libSDL2main.a;PkgConfig::TL_SDL2")
endif()

set(TL_SDL2_FOUND TRUE)
set(TL_IMGUI_FOUND TRUE)
set(TL_IMGUI_BACKENDS "${TL_WIN_DEPS}/include/imgui/backends")
