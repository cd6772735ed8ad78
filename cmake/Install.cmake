# The installation folder: what a user unpacks and runs in place. Everything
# in it is found relative to the programs' own folder, so the folder can be
# moved or copied anywhere.
#
#   TinLantern-Launcher  tinlantern  discutil  known_dumps.txt
#   TinLantern-Launcher.desktop
#   build-kit/kit.ini  build-kit/dolxlate  build-kit/kits/ccache.ini (POSIX)
#   build-kit/runtime/include/ggfq/*.h
#   build-kit/runtime/lib/{libggfq_main,libggfq_display,libggfq_runtime,libgc_dol,libtl_platform}.a
#   build-kit/runtime/lib/libSDL2.a (POSIX; the Windows kit has its own)
#
# `cmake --install <build> --prefix <folder>` lays it out; `cpack -G TGZ` in
# the build folder packs it as TinLantern-<version>-<system>.tar.gz with one
# top-level folder. Only programs this configuration builds are installed.

# The window is optional at install time, so a build of the console programs
# alone (tests, machines without a display) can be installed too.
if(TARGET TinLantern-Launcher)
  install(TARGETS TinLantern-Launcher RUNTIME DESTINATION . OPTIONAL)
endif()
foreach(program tinlantern discutil)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
if(TARGET dolxlate)
  install(TARGETS dolxlate RUNTIME DESTINATION build-kit)
endif()
foreach(library ggfq_main ggfq_display ggfq_runtime gc_dol tl_platform)
  if(TARGET ${library})
    install(TARGETS ${library} ARCHIVE DESTINATION build-kit/runtime/lib)
  endif()
endforeach()
# The game links SDL2 statically from the kit, so neither the kit nor the game
# needs SDL2's development package where they are used.
if(NOT WIN32 AND TL_SDL2_STATIC)
  install(FILES ${TL_SDL2_STATIC} DESTINATION build-kit/runtime/lib)
endif()
# The Windows kit takes it from the cross-built dependencies (kit/windows/kit.ini).
if(WIN32 AND TARGET ggfq_display AND TL_WIN_DEPS)
  install(FILES ${TL_WIN_DEPS}/lib/libSDL2.a DESTINATION build-kit/runtime/lib)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/ggfq DESTINATION build-kit/runtime/include
        FILES_MATCHING PATTERN "*.h")

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/kit/windows/kit.ini DESTINATION build-kit)
elseif(TL_SANITIZE)
  # A sanitizer build's runtime libraries need the sanitizers' runtimes in
  # the game that links them, which cannot link statically. The translated
  # code itself is compiled as usual (a third of the time): the runtime
  # suites run translated programs built with the sanitizers.
  file(READ ${PROJECT_SOURCE_DIR}/kit/posix/kit.ini kit_text)
  string(REPLACE "\nlink = " "\nlink = -fsanitize=address,undefined " kit_text "${kit_text}")
  string(REPLACE " -static-libstdc++ -static-libgcc" "" kit_text "${kit_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/kit-sanitize/kit.ini "${kit_text}")
  install(FILES ${CMAKE_BINARY_DIR}/kit-sanitize/kit.ini DESTINATION build-kit)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/kit/posix/kit.ini DESTINATION build-kit)
  # The same kit with its compiles through ccache, to copy over kit.ini.
  install(FILES ${PROJECT_SOURCE_DIR}/kit/posix-ccache/kit.ini DESTINATION build-kit/kits RENAME ccache.ini)
endif()
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/TinLantern-Launcher.desktop DESTINATION .
          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# The list of known good dumps: the demo disc's entry when the build made the
# demo disc (demo/CMakeLists.txt), otherwise the list's header alone.
set(TL_DEMO_KNOWN_DUMPS ${CMAKE_BINARY_DIR}/demo/known_dumps.txt)
install(CODE "
  set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/known_dumps.txt\")
  if(EXISTS \"${TL_DEMO_KNOWN_DUMPS}\")
    file(INSTALL \"${TL_DEMO_KNOWN_DUMPS}\" DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  else()
    message(STATUS \"Installing: \${dest} (no demo disc in this build)\")
    file(WRITE \"\${dest}\" \"# Known good dumps: id|sha1|label (one line each)\\n\")
  endif()
")

set(CPACK_PACKAGE_NAME TinLantern)
set(CPACK_PACKAGE_VENDOR "Tin Lantern")
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Builds a native PC version of Gallant Gus: Far Quest from your own disc")
set(CPACK_GENERATOR TGZ)
if(WIN32)
  set(CPACK_GENERATOR ZIP)  # what Windows users unpack without extra tools
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES OFF)
include(CPack)
