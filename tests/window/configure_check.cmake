# cmake -DCASE=... -DSOURCE=DIR -DSCRATCH=DIR -DGENERATOR=NAME -DFONTS=DIR -P configure_check.cmake
# Configures the source tree into a scratch folder as a user's machine would
# and checks the outcome:
#   window_off     no SDL2 or Dear ImGui (pkg-config finds nothing) and
#                  -DTL_WINDOW=OFF: configures, with the console programs and
#                  without the launcher's window;
#   window_on      the same machine with the window asked for: fails, saying
#                  how to build without it;
#   wrong_font     -DTL_FONTS_DIR holding a wrong EricaOne-Regular.ttf (FONTS
#                  holds the right fonts to copy the others from): fails,
#                  naming the file and both digests.

function(fail what)
  message(FATAL_ERROR "${CASE}: ${what}\n--- configure output ---\n${output}")
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/no-pkgconfig")
set(common -S "${SOURCE}" -B "${SCRATCH}/build" -G "${GENERATOR}" -DTL_TESTS=OFF -DTL_BENCH=OFF
           "-DTL_FONT_CACHE_DIR=${FONTS}")
set(no_pkgconfig "PKG_CONFIG_LIBDIR=${SCRATCH}/no-pkgconfig" "PKG_CONFIG_PATH=")
# A user's machine, not the CI run: parts left out for want of a tool are
# left out with a message there, as this check expects.
set(user_machine --unset=CI)

if(CASE STREQUAL "window_off" OR CASE STREQUAL "window_on")
  if(CASE STREQUAL "window_off")
    set(window OFF)
  else()
    set(window ON)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${user_machine} ${no_pkgconfig} "${CMAKE_COMMAND}" ${common} -DTL_WINDOW=${window}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(CASE STREQUAL "window_off")
    if(NOT rc EQUAL 0)
      fail("configuration failed")
    endif()
    if(EXISTS "${SCRATCH}/build/launcher/CMakeFiles/TinLantern-Launcher.dir")
      fail("the launcher's window is configured")
    endif()
    foreach(program tinlantern discutil dolxlate)
      file(GLOB_RECURSE found LIST_DIRECTORIES true "${SCRATCH}/build/*/CMakeFiles/${program}.dir")
      if(NOT found)
        fail("${program} is not configured")
      endif()
    endforeach()
  else()
    if(rc EQUAL 0)
      fail("configuration succeeded without SDL2 and Dear ImGui")
    endif()
    if(NOT output MATCHES "Configure with[ \n]+-DTL_WINDOW=OFF")
      fail("the failure does not say how to build without the window")
    endif()
  endif()
elseif(CASE STREQUAL "wrong_font")
  set(fonts "${SCRATCH}/fonts")
  file(MAKE_DIRECTORY "${fonts}")
  file(COPY "${FONTS}/Outfit_400Regular.ttf" "${FONTS}/Outfit_700Bold.ttf" DESTINATION "${fonts}")
  file(WRITE "${fonts}/EricaOne-Regular.ttf" "not the display font")
  file(SHA256 "${fonts}/EricaOne-Regular.ttf" wrong)
  file(SHA256 "${FONTS}/EricaOne-Regular.ttf" right)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${user_machine} "${CMAKE_COMMAND}" ${common} "-DTL_FONTS_DIR=${fonts}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(rc EQUAL 0)
    fail("configuration accepted a wrong font")
  endif()
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  foreach(part "${fonts}/EricaOne-Regular.ttf" "${wrong}" "${right}")
    string(FIND "${flat}" "${part}" at)
    if(at LESS 0)
      fail("the failure does not name ${part}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
