# tl_use_kit_folder(target): gives a test program what tests/support/kit_folder.h
# needs to lay out a build kit like the installed one (build_tree_kit_inputs()):
# the recompiler, the runtime headers and libraries of this build and the
# platform's kit.ini.
set(TL_KIT_INI_SOURCE ${PROJECT_SOURCE_DIR}/kit/posix/kit.ini)
if(WIN32)
  set(TL_KIT_INI_SOURCE ${PROJECT_SOURCE_DIR}/kit/windows/kit.ini)
endif()
set(TL_KIT_INI_SOURCE ${TL_KIT_INI_SOURCE} CACHE INTERNAL "")

# Callable from any folder: everything it needs is worked out here.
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
    TL_KIT_INI="${TL_KIT_INI_SOURCE}")
  add_dependencies(${target} dolxlate ggfq_main ggfq_runtime ${tl_kit_dol_library} tl_platform)
  if(TARGET ggfq_display)
    add_dependencies(${target} ggfq_display)
  endif()
  # Sanitizer builds: the runtime libraries are instrumented, so the game is
  # compiled and linked with the same options, and not statically (the
  # sanitizers' runtimes are shared libraries).
  if(TL_SANITIZE)
    file(STRINGS ${TL_KIT_INI_SOURCE} link_line REGEX "^link[ \t]*=")
    string(REGEX REPLACE "^link[ \t]*=[ \t]*" "" link_value "${link_line}")
    string(REPLACE " -static-libstdc++ -static-libgcc" "" link_value "${link_value}")
    target_compile_definitions(${target} PRIVATE
      TL_KIT_SANITIZE_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
      TL_KIT_SANITIZE_LINK="${link_value}")
  endif()
endfunction()

if(TARGET builder_pipeline_test)
  tl_use_kit_folder(builder_pipeline_test)
  target_link_libraries(builder_pipeline_test PRIVATE tl_ppc_support)
  target_compile_definitions(builder_pipeline_test PRIVATE TL_GUEST_DIR="${PROJECT_SOURCE_DIR}/tests/runtime/guest")
endif()
