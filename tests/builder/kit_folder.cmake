# tl_use_kit_folder(target): gives a test program what tests/support/kit_folder.h
# needs to lay out a build kit like the installed one (build_tree_kit_inputs()):
# the recompiler, the runtime headers and libraries of this build and the
# platform's kit.ini.
set(TL_KIT_INI_SOURCE ${PROJECT_SOURCE_DIR}/kit/posix/kit.ini)
if(WIN32)
  set(TL_KIT_INI_SOURCE ${PROJECT_SOURCE_DIR}/kit/windows/kit.ini)
endif()
set(TL_KIT_INI_SOURCE ${TL_KIT_INI_SOURCE} CACHE INTERNAL "")

# tl_game_build_test(test): a test that compiles a whole game starts as many
# compilers as the machine has processors. CTest counts it as using all of
# them and runs no two such tests at once, so `ctest -j` does not pile them on
# top of each other and their time limits stay meaningful. Nothing runs beside
# them, so they start first (COST), before the tests that can share the
# machine. Call it in the folder that adds the test.
cmake_host_system_information(RESULT TL_HOST_PROCESSORS QUERY NUMBER_OF_LOGICAL_CORES)
set(TL_HOST_PROCESSORS ${TL_HOST_PROCESSORS} CACHE INTERNAL "")
function(tl_game_build_test test)
  set(processors ${TL_HOST_PROCESSORS})
  if(processors GREATER 16)
    set(processors 16)  # the builder's own cap on compile jobs
  endif()
  set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK tl_game_build)
  set_tests_properties(${test} PROPERTIES PROCESSORS ${processors} COST 100)
endfunction()

# Callable from any folder: everything it needs is worked out here. A test of
# the same name as `target` (in the calling folder) builds a game, so it is
# marked with tl_game_build_test.
function(tl_use_kit_folder target)
  # The static SDL2 that the game links from the kit (none without a display library).
  set(tl_kit_sdl2 "")
  if(WIN32 AND TARGET ggfq_display)
    set(tl_kit_sdl2 "${TL_WIN_DEPS}/lib/libSDL2.a")
  elseif(TARGET ggfq_display AND TL_SDL2_STATIC)
    set(tl_kit_sdl2 "${TL_SDL2_STATIC}")
  endif()
  if(TARGET gc_dol)
    set(tl_kit_dol_library gc_dol)
  else()
    set(tl_kit_dol_library gc)
  endif()
  target_compile_definitions(${target} PRIVATE
    TL_KIT_DOLXLATE="$<TARGET_FILE:dolxlate>"
    TL_KIT_RUNTIME_INCLUDE="${PROJECT_SOURCE_DIR}/runtime/include"
    TL_KIT_LIB_GGFQ_MAIN="$<TARGET_FILE:ggfq_main>"
    TL_KIT_LIB_GGFQ_DISPLAY="$<$<TARGET_EXISTS:ggfq_display>:$<TARGET_FILE:ggfq_display>>"
    TL_KIT_LIB_SDL2="${tl_kit_sdl2}"
    TL_KIT_LIB_GGFQ_RUNTIME="$<TARGET_FILE:ggfq_runtime>"
    TL_KIT_LIB_GC_DOL="$<TARGET_FILE:${tl_kit_dol_library}>"
    TL_KIT_LIB_TL_PLATFORM="$<TARGET_FILE:tl_platform>"
    TL_KIT_LIB_BOOST_CONTEXT="$<$<NOT:$<BOOL:${WIN32}>>:${TL_BOOST_CONTEXT_STATIC}>"
    TL_KIT_INI="${TL_KIT_INI_SOURCE}")
  add_dependencies(${target} dolxlate ggfq_main ggfq_runtime ${tl_kit_dol_library} tl_platform)
  if(TARGET ggfq_display)
    add_dependencies(${target} ggfq_display)
  endif()
  # Sanitizer builds: the runtime libraries are instrumented, so the game
  # links the sanitizers' runtimes, and not statically (they are shared
  # libraries). The translated code is compiled as usual, as in the installed
  # folder of a sanitizer build (Install.cmake).
  if(TL_SANITIZE)
    file(STRINGS ${TL_KIT_INI_SOURCE} link_line REGEX "^link[ \t]*=")
    string(REGEX REPLACE "^link[ \t]*=[ \t]*" "" link_value "${link_line}")
    string(REPLACE " -static-libstdc++ -static-libgcc" "" link_value "${link_value}")
    target_compile_definitions(${target} PRIVATE TL_KIT_SANITIZE_LINK="-fsanitize=address,undefined ${link_value}")
  endif()
  if(TEST ${target})
    tl_game_build_test(${target})
  endif()
endfunction()

if(TARGET builder_pipeline_test)
  tl_use_kit_folder(builder_pipeline_test)
  target_link_libraries(builder_pipeline_test PRIVATE tl_ppc_support)
  target_compile_definitions(builder_pipeline_test PRIVATE TL_GUEST_DIR="${PROJECT_SOURCE_DIR}/tests/runtime/guest")
endif()

# The ccache kit on a large program, with the ccache of this machine.
if(TARGET builder_ccache_kit_test)
  tl_use_kit_folder(builder_ccache_kit_test)
  target_link_libraries(builder_ccache_kit_test PRIVATE tl_ppc_support)
  target_compile_definitions(builder_ccache_kit_test PRIVATE TL_GUEST_DIR="${PROJECT_SOURCE_DIR}/tests/runtime/guest"
                             TL_CCACHE="${TL_CCACHE}" TL_CCACHE_KIT_INI="${TL_CCACHE_KIT_INI}")
endif()
