# The launcher's fonts (SIL Open Font License) are not kept in the repository:
# they are taken from the npm registry when the project is configured, kept in
# one cache folder shared by every build folder, and compiled into the
# launcher as byte arrays. Every file is checked against its pinned SHA-256
# before it is used; a file that differs is refused.
#
# Without npm (or without the network), -DTL_FONTS_DIR=DIR takes the three
# TTF files from DIR instead; they are checked the same way.
#
#   tl_launcher_fonts(OUT_CPP)  finds and checks the fonts and sets up the
#                               generation of the .cpp that defines the arrays.

set(TL_FONT_CACHE_DIR "${PROJECT_SOURCE_DIR}/build-fonts" CACHE PATH
    "Folder holding the launcher's fetched fonts, shared by all build folders")
set(TL_FONTS_DIR "" CACHE PATH
    "Folder holding Outfit_400Regular.ttf, Outfit_700Bold.ttf and EricaOne-Regular.ttf, used instead of fetching them")
set(TL_FONT_OUTFIT_PACKAGE "@expo-google-fonts/outfit@0.4.3" CACHE STRING
    "npm package holding Outfit_400Regular.ttf and Outfit_700Bold.ttf")
set(TL_FONT_ERICA_PACKAGE "@fontsource/erica-one@5.2.7" CACHE STRING
    "npm package holding Erica One as woff2")

# The pinned digests: Outfit as published in the package above, Erica One as
# woff2_decompress makes it from the package's latin woff2.
set(TL_FONT_SHA256_Outfit_400Regular.ttf f24945365147c9e783e91d8649959b59be6b00c9ee4ecd2f6b33afbb2dd871fe)
set(TL_FONT_SHA256_Outfit_700Bold.ttf 6654b93d21301ec61887d3cedd6c11d9df1b1dfb63f9cf45ac7995f6e2235ab1)
set(TL_FONT_SHA256_EricaOne-Regular.ttf 3174a67628ac9d0c8e13f9b1e0c2c1f5b7a1dcc5dd19c20270b1cc7c45af960a)

set(TL_FONT_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFonts.cmake")

function(tl_font_fail what)
  message(FATAL_ERROR "The launcher's fonts cannot be had: ${what}\n"
          "They come from the npm registry (packages ${TL_FONT_OUTFIT_PACKAGE} and "
          "${TL_FONT_ERICA_PACKAGE}) and need the programs npm and woff2_decompress "
          "(Debian packages npm and woff2). Without them, configure with -DTL_FONTS_DIR=DIR, "
          "DIR holding Outfit_400Regular.ttf, Outfit_700Bold.ttf and EricaOne-Regular.ttf.")
endfunction()

# Refuses `file` (which must exist) unless its SHA-256 is the one pinned for
# the font named `name`; `hint` says what to do about it.
function(tl_font_check file name hint)
  file(SHA256 "${file}" actual)
  set(expected "${TL_FONT_SHA256_${name}}")
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "The launcher's font file ${file} is not the expected ${name}: "
            "its SHA-256 is ${actual}, expected ${expected}.\n${hint}")
  endif()
endfunction()

# npm pack PACKAGE into a fresh scratch folder and unpack it there; sets
# ${out_var} to the unpacked package folder.
function(tl_font_npm_unpack package scratch out_var)
  find_program(TL_NPM npm)
  if(NOT TL_NPM)
    tl_font_fail("npm was not found")
  endif()
  file(REMOVE_RECURSE "${scratch}")
  file(MAKE_DIRECTORY "${scratch}/pack" "${scratch}/unpacked")
  execute_process(
    COMMAND "${TL_NPM}" pack "${package}" --pack-destination "${scratch}/pack" --silent
    WORKING_DIRECTORY "${scratch}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(GLOB tarballs "${scratch}/pack/*.tgz")
  if(NOT rc EQUAL 0 OR NOT tarballs)
    tl_font_fail("npm pack ${package} failed (${rc}): ${err}")
  endif()
  list(GET tarballs 0 tarball)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar xzf "${tarball}"
    WORKING_DIRECTORY "${scratch}/unpacked"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${scratch}/unpacked/package")
    tl_font_fail("cannot unpack ${tarball}: ${err}")
  endif()
  set(${out_var} "${scratch}/unpacked/package" PARENT_SCOPE)
endfunction()

# Puts a freshly made font file into the cache: checked first, so a wrong
# download never lands there.
function(tl_font_store file name dir)
  tl_font_check("${file}" "${name}" "The package on the npm registry is not the one this project was made with.")
  file(COPY_FILE "${file}" "${dir}/${name}.part")
  file(RENAME "${dir}/${name}.part" "${dir}/${name}")
endfunction()

function(tl_fetch_fonts dir)
  set(regular "${dir}/Outfit_400Regular.ttf")
  set(bold "${dir}/Outfit_700Bold.ttf")
  set(display "${dir}/EricaOne-Regular.ttf")
  file(MAKE_DIRECTORY "${dir}")

  if(NOT EXISTS "${regular}" OR NOT EXISTS "${bold}")
    message(STATUS "Fetching the Outfit fonts (${TL_FONT_OUTFIT_PACKAGE})")
    tl_font_npm_unpack("${TL_FONT_OUTFIT_PACKAGE}" "${dir}/scratch-outfit" package)
    foreach(pair "400Regular/Outfit_400Regular.ttf" "700Bold/Outfit_700Bold.ttf")
      if(NOT EXISTS "${package}/${pair}")
        tl_font_fail("${TL_FONT_OUTFIT_PACKAGE} has no ${pair}")
      endif()
      get_filename_component(name "${pair}" NAME)
      tl_font_store("${package}/${pair}" "${name}" "${dir}")
    endforeach()
    file(REMOVE_RECURSE "${dir}/scratch-outfit")
  endif()

  if(NOT EXISTS "${display}")
    message(STATUS "Fetching Erica One (${TL_FONT_ERICA_PACKAGE})")
    find_program(TL_WOFF2_DECOMPRESS woff2_decompress)
    if(NOT TL_WOFF2_DECOMPRESS)
      tl_font_fail("woff2_decompress was not found")
    endif()
    tl_font_npm_unpack("${TL_FONT_ERICA_PACKAGE}" "${dir}/scratch-erica" package)
    set(woff2 "${package}/files/erica-one-latin-400-normal.woff2")
    if(NOT EXISTS "${woff2}")
      tl_font_fail("${TL_FONT_ERICA_PACKAGE} has no files/erica-one-latin-400-normal.woff2")
    endif()
    # woff2_decompress writes NAME.ttf next to NAME.woff2.
    file(COPY_FILE "${woff2}" "${dir}/scratch-erica/EricaOne-Regular.woff2")
    execute_process(
      COMMAND "${TL_WOFF2_DECOMPRESS}" "${dir}/scratch-erica/EricaOne-Regular.woff2"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${dir}/scratch-erica/EricaOne-Regular.ttf")
      tl_font_fail("woff2_decompress failed on ${woff2}: ${out}${err}")
    endif()
    tl_font_store("${dir}/scratch-erica/EricaOne-Regular.ttf" EricaOne-Regular.ttf "${dir}")
    file(REMOVE_RECURSE "${dir}/scratch-erica")
  endif()
endfunction()

# Sets TL_FONT_FILES to the three checked files: from TL_FONTS_DIR when it is
# set, else from the cache (fetched when missing).
function(tl_find_fonts)
  set(names Outfit_400Regular.ttf Outfit_700Bold.ttf EricaOne-Regular.ttf)
  if(TL_FONTS_DIR)
    set(dir "${TL_FONTS_DIR}")
    foreach(name ${names})
      if(NOT EXISTS "${dir}/${name}")
        message(FATAL_ERROR "TL_FONTS_DIR (${dir}) has no ${name}; it must hold Outfit_400Regular.ttf, "
                "Outfit_700Bold.ttf and EricaOne-Regular.ttf.")
      endif()
    endforeach()
  else()
    set(dir "${TL_FONT_CACHE_DIR}")
    tl_fetch_fonts("${dir}")
  endif()
  if(TL_FONTS_DIR)
    set(hint "Put the right file into TL_FONTS_DIR.")
  else()
    set(hint "Remove it to fetch it again, or give the right file through -DTL_FONTS_DIR=DIR.")
  endif()
  set(files)
  foreach(name ${names})
    tl_font_check("${dir}/${name}" "${name}" "${hint}")
    list(APPEND files "${dir}/${name}")
  endforeach()
  set(TL_FONT_FILES ${files} PARENT_SCOPE)
endfunction()

function(tl_launcher_fonts out_cpp)
  tl_find_fonts()
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/launcher_fonts_data.cpp")
  list(GET TL_FONT_FILES 0 regular)
  list(GET TL_FONT_FILES 1 bold)
  list(GET TL_FONT_FILES 2 display)
  add_custom_command(
    OUTPUT "${cpp}"
    COMMAND "${CMAKE_COMMAND}" -DOUT=${cpp} -DREGULAR=${regular} -DBOLD=${bold} -DDISPLAY_FONT=${display}
            -DREGULAR_SHA256=${TL_FONT_SHA256_Outfit_400Regular.ttf} -DBOLD_SHA256=${TL_FONT_SHA256_Outfit_700Bold.ttf}
            -DDISPLAY_SHA256=${TL_FONT_SHA256_EricaOne-Regular.ttf} -P "${TL_FONT_EMBED_SCRIPT}"
    DEPENDS "${regular}" "${bold}" "${display}" "${TL_FONT_EMBED_SCRIPT}"
    COMMENT "Embedding the launcher's fonts"
    VERBATIM)
  set(${out_cpp} "${cpp}" PARENT_SCOPE)
endfunction()
