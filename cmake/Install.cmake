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
#   build-kit/runtime/lib/libboost_context.a (POSIX: the runtime's fibers)
#
# `cmake --build <build> --target tl_install_set` builds everything it holds
# (the demo disc's known_dumps.txt included); `cmake --install <build>
# --prefix <folder>` then lays it out; `cpack -G TGZ` in the build folder packs
# it as TinLantern-<version>-<system>.tar.gz with one top-level folder. Only
# programs this configuration builds are installed.

# Every target an install rule below names is added to tl_install_set by the
# same call that installs it, so the set cannot miss one.
add_custom_target(tl_install_set)
# tl_install_target(TARGET KIND DESTINATION [OPTIONAL]): installs TARGET's
# KIND (RUNTIME, ARCHIVE) into DESTINATION when this configuration has it.
function(tl_install_target target kind destination)
  if(TARGET ${target})
    install(TARGETS ${target} ${kind} DESTINATION ${destination} ${ARGN})
    add_dependencies(tl_install_set ${target})
  endif()
endfunction()

# The window is optional at install time, so a build of the console programs
# alone (tests, machines without a display) can be installed too.
tl_install_target(TinLantern-Launcher RUNTIME . OPTIONAL)
tl_install_target(tinlantern RUNTIME .)
tl_install_target(discutil RUNTIME .)
tl_install_target(dolxlate RUNTIME build-kit)
foreach(library ggfq_main ggfq_display ggfq_runtime gc_dol tl_platform)
  tl_install_target(${library} ARCHIVE build-kit/runtime/lib)
endforeach()
# The game links SDL2 statically from the kit, so neither the kit nor the game
# needs SDL2's development package where they are used.
if(NOT WIN32 AND TL_SDL2_STATIC)
  install(FILES ${TL_SDL2_STATIC} DESTINATION build-kit/runtime/lib)
endif()
# The runtime's fibers on POSIX are Boost.Context's (platform/CMakeLists.txt):
# its static library goes with the runtime's, so the player needs no Boost.
# Windows uses the system's fibers.
if(NOT WIN32)
  install(FILES ${TL_BOOST_CONTEXT_STATIC} DESTINATION build-kit/runtime/lib)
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
  # The same kit with its compiles through ccache, to copy over kit.ini: made
  # from the platform kit, its compiler lines replaced (build-kit/kits/ccache.ini).
  set(platform_kit ${PROJECT_SOURCE_DIR}/kit/posix/kit.ini)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${platform_kit})
  file(READ ${platform_kit} kit_text)
  foreach(line "compiler = /usr/bin/ccache" "compiler_flags = /usr/bin/c++")
    string(REGEX REPLACE " = .*" "" key "${line}")
    # The key's own line, whatever its blanks and value; a platform kit
    # without exactly one of it cannot be turned into the ccache kit.
    set(key_line "\n${key}[ \t]*=[^\n]*")
    string(REGEX MATCHALL "${key_line}" found "${kit_text}")
    list(LENGTH found count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${platform_kit}: ${count} lines set ${key}, the ccache kit needs one")
    endif()
    string(REGEX REPLACE "${key_line}" "\n${line}" kit_text "${kit_text}")
  endforeach()
  set(TL_CCACHE_KIT_INI ${CMAKE_BINARY_DIR}/kit-ccache/kit.ini)
  file(WRITE ${TL_CCACHE_KIT_INI}.new [=[
# The platform kit with every compile going through ccache, made from it when
# a build folder is configured: apart from the compiler and compiler_flags
# lines it is the platform kit's text below. A second build of the same disc
# (a reinstall, a build after a failed link, another installation folder)
# takes its objects from the cache instead of compiling them again. Copy it
# over build-kit/kit.ini to use it.
#
# ccache keeps its cache in ~/.cache/ccache unless CCACHE_DIR says otherwise;
# "ccache -s" shows its hits. The builder runs the compiles with
# CCACHE_BASEDIR set to the kit folder (unless it is set already), so the
# compile lines of every installation folder are alike and share the cache.
# The kit's compiler is ccache, and the first compiler flag is the real
# compiler it runs; the link goes through ccache too, which passes it on
# unchanged. A compile farm goes the same way: compiler = /usr/bin/distcc (or
# icecc) with compiler_flags = /usr/bin/c++.

]=] "${kit_text}")
  file(COPY_FILE ${TL_CCACHE_KIT_INI}.new ${TL_CCACHE_KIT_INI} ONLY_IF_DIFFERENT)
  file(REMOVE ${TL_CCACHE_KIT_INI}.new)
  install(FILES ${TL_CCACHE_KIT_INI} DESTINATION build-kit/kits RENAME ccache.ini)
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
# The demo disc is defined after this file is read: the set takes it at the
# end of the top folder.
function(tl_install_set_demo_disc)
  if(TARGET demo_disc)
    add_dependencies(tl_install_set demo_disc)
  endif()
endfunction()
cmake_language(DEFER CALL tl_install_set_demo_disc)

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
