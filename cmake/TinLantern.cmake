# Project-wide compile settings and the helpers every folder uses.

set(TL_WARNINGS -Wall -Wextra)
set(TL_WRAPV -fwrapv)  # translated guest code relies on wrapping signed arithmetic

if(TL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # One self-contained .exe per program: no MinGW runtime DLLs next to it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

# Reference codecs: used only by tests, fixtures and benchmarks as independent
# encoders. MinGW has zlib only; the others are missing there.
find_package(ZLIB)
find_package(PkgConfig)
if(PkgConfig_FOUND AND NOT WIN32)
  pkg_check_modules(TL_ZSTD IMPORTED_TARGET libzstd)
  pkg_check_modules(TL_LZMA IMPORTED_TARGET liblzma)
  pkg_check_modules(TL_DEFLATE IMPORTED_TARGET libdeflate)
endif()
if(NOT WIN32)
  find_package(BZip2)
endif()
set(TL_HAVE_REFERENCE_CODECS OFF)
if(ZLIB_FOUND AND TL_ZSTD_FOUND AND TL_LZMA_FOUND AND BZIP2_FOUND)
  set(TL_HAVE_REFERENCE_CODECS ON)
endif()

# tl_warnings(target): our own code builds without warnings.
function(tl_warnings target)
  target_compile_options(${target} PRIVATE ${TL_WARNINGS})
endfunction()

# tl_add_gtest(name SOURCES ... LIBS ...): one test executable, one CTest entry.
# Cross builds run it through CMAKE_CROSSCOMPILING_EMULATOR (wine).
function(tl_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  tl_warnings(${name})
  if(TARGET tl_gtest_pch)
    target_precompile_headers(${name} REUSE_FROM tl_gtest_pch)
    # GCC 12 forgets that code from a precompiled header is a system header's
    # and reports std::string's inlined copies as out of bounds or
    # overflowing (it does not without the header).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# tl_xvfb_test(test): the test runs under a virtual display of its own. One
# at a time: xvfb-run's choice of a free display number is not safe against a
# second one starting at the same moment. Those tests form one chain that
# runs beside the others, so CTest is told to start them early (COST) rather
# than leave the chain for the end of the run.
function(tl_xvfb_test test)
  set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK tl_xvfb)
  get_test_property(${test} COST cost)
  if(NOT cost OR cost LESS 50)
    set_tests_properties(${test} PROPERTIES COST 50)
  endif()
endfunction()

# tl_without(text): a part of the build or its tests is left out because a
# tool is missing. With the environment variable CI=true that is an error
# naming the tool, so test coverage cannot shrink unnoticed; elsewhere a
# configure message says what is left out.
function(tl_without text)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "CI=true: ${text}")
  endif()
  message(STATUS "${text}")
endfunction()
