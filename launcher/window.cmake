# The launcher's window: SDL2, Dear ImGui (its SDL2 and OpenGL 3 back ends)
# and OpenGL; the screen and its drawing are a library of their own so the
# benchmark and the tests use exactly what the launcher draws.
find_package(PkgConfig)
find_package(OpenGL)
if(WIN32)
  # Cross-built from Debian's sources by scripts/win-deps.sh: same targets.
  include(WindowsDeps)
elseif(PkgConfig_FOUND)
  pkg_check_modules(TL_SDL2 IMPORTED_TARGET sdl2)
  pkg_check_modules(TL_IMGUI IMPORTED_TARGET imgui)
endif()
if(TL_IMGUI_FOUND AND NOT WIN32)
  find_path(TL_IMGUI_BACKENDS imgui_impl_sdl.h HINTS ${TL_IMGUI_INCLUDE_DIRS} PATH_SUFFIXES backends)
endif()

if(NOT TL_SDL2_FOUND OR NOT TL_IMGUI_FOUND OR NOT TL_IMGUI_BACKENDS OR NOT OpenGL_FOUND)
  if(WIN32)
    message(STATUS "TinLantern-Launcher is not built: SDL2, Dear ImGui or OpenGL was not found for this target")
    return()
  endif()
  message(FATAL_ERROR "TinLantern-Launcher needs SDL2, Dear ImGui with its SDL2 and OpenGL 3 back ends, and "
                      "OpenGL (Debian packages libsdl2-dev, libimgui-dev and libgl-dev). Configure with "
                      "-DTL_WINDOW=OFF to build everything else without the window.")
endif()

include(LauncherFonts)
tl_launcher_fonts(TL_LAUNCHER_FONTS_CPP)

add_library(tl_launcher_screen STATIC screen.cpp draw.cpp gl_calls.cpp offscreen.cpp replay.cpp backdrop_cache.cpp style.cpp video.cpp disc_chooser.cpp frame_pace.cpp
                                      ${TL_LAUNCHER_FONTS_CPP})
target_include_directories(tl_launcher_screen PUBLIC ${PROJECT_SOURCE_DIR} ${TL_IMGUI_BACKENDS})
# The GL 3 back end of the packaged library loads OpenGL with dlopen.
target_link_libraries(tl_launcher_screen PUBLIC tl_launcher_core tl_platform_desktop PkgConfig::TL_IMGUI
                                                PkgConfig::TL_SDL2 OpenGL::GL ${CMAKE_DL_LIBS})
if(WIN32)
  # The file dialog's system libraries: the window is the one program that
  # shows the dialog (platform/CMakeLists.txt).
  target_link_libraries(tl_launcher_screen PUBLIC comdlg32 ole32)
endif()
tl_warnings(tl_launcher_screen)

add_executable(TinLantern-Launcher WIN32 main.cpp)
target_link_libraries(TinLantern-Launcher PRIVATE tl_launcher_screen)
if(WIN32 AND TARGET SDL2::SDL2main)
  target_link_libraries(TinLantern-Launcher PRIVATE SDL2::SDL2main)
endif()
tl_warnings(TinLantern-Launcher)

# Frame time benchmark: needs a display (it starts one with xvfb-run when
# none is set).
if(TL_BENCH AND NOT WIN32 AND NOT TL_FUZZ)
  add_executable(launcher_frame_bench ${PROJECT_SOURCE_DIR}/bench/launcher_frame_bench/launcher_frame_bench.cpp)
  target_link_libraries(launcher_frame_bench PRIVATE tl_launcher_screen)
  set_target_properties(launcher_frame_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  tl_warnings(launcher_frame_bench)

  # What the window costs the machine (idle, hidden, a build started from
  # it, against tinlantern): a Python driver of the installed product, run
  # from the bench folder like the others.
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/launcher_window_bench
         CONTENT "#!/bin/sh\nexec \"${Python3_EXECUTABLE}\" \"${PROJECT_SOURCE_DIR}/bench/launcher_window/launcher_window_bench.py\" --cmake \"${CMAKE_COMMAND}\" --build-dir \"${CMAKE_BINARY_DIR}\" --image \"${CMAKE_BINARY_DIR}/demo/gallant_gus_demo.iso\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endif()
