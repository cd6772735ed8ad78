# The launcher's fonts (SIL Open Font License) are not kept in the repository:
# they are taken from the npm registry when the project is configured, kept in
# one cache folder shared by every build folder, and compiled into the
# launcher as byte arrays.
#
#   tl_launcher_fonts(OUT_CPP)  fetches what is missing and sets up the
#                               generation of the .cpp that defines the arrays.

set(TL_FONT_CACHE_DIR "${PROJECT_SOURCE_DIR}/build-fonts" CACHE PATH
    "Folder holding the launcher's fetched fonts, shared by all build folders")
set(TL_FONT_OUTFIT_PACKAGE "@expo-google-fonts/outfit@0.4.3" CACHE STRING
    "npm package holding Outfit_400Regular.ttf and Outfit_700Bold.ttf")
set(TL_FONT_ERICA_PACKAGE "@fontsource/erica-one@5.2.7" CACHE STRING
    "npm package holding Erica One as woff2")

set(TL_FONT_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFonts.cmake")

function(tl_font_fail what)
  message(FATAL_ERROR "The launcher's fonts cannot be had: ${what}\n"
          "They come from the npm registry (packages ${TL_FONT_OUTFIT_PACKAGE} and "
          "${TL_FONT_ERICA_PACKAGE}) and need the programs npm and woff2_decompress "
          "(Debian packages npm and woff2). Alternatively place Outfit_400Regular.ttf, "
          "Outfit_700Bold.ttf and EricaOne-Regular.ttf in ${TL_FONT_CACHE_DIR}.")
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

function(tl_font_check_size file expected)
  file(SIZE "${file}" size)
  if(NOT size EQUAL expected)
    tl_font_fail("${file} holds ${size} bytes, expected ${expected}")
  endif()
endfunction()

function(tl_fetch_fonts)
  set(dir "${TL_FONT_CACHE_DIR}")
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
      file(COPY_FILE "${package}/${pair}" "${dir}/${name}")
    endforeach()
    file(REMOVE_RECURSE "${dir}/scratch-outfit")
  endif()
  tl_font_check_size("${regular}" 54912)
  tl_font_check_size("${bold}" 55392)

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
    file(COPY_FILE "${dir}/scratch-erica/EricaOne-Regular.ttf" "${display}")
    file(REMOVE_RECURSE "${dir}/scratch-erica")
  endif()
  file(SIZE "${display}" display_size)
  if(display_size LESS 1000)
    tl_font_fail("${display} is too small to be a font (${display_size} bytes)")
  endif()

  set(TL_FONT_FILES "${regular}" "${bold}" "${display}" PARENT_SCOPE)
endfunction()

function(tl_launcher_fonts out_cpp)
  tl_fetch_fonts()
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/launcher_fonts_data.cpp")
  list(GET TL_FONT_FILES 0 regular)
  list(GET TL_FONT_FILES 1 bold)
  list(GET TL_FONT_FILES 2 display)
  add_custom_command(
    OUTPUT "${cpp}"
    COMMAND "${CMAKE_COMMAND}" -DOUT=${cpp} -DREGULAR=${regular} -DBOLD=${bold} -DDISPLAY_FONT=${display}
            -P "${TL_FONT_EMBED_SCRIPT}"
    DEPENDS "${regular}" "${bold}" "${display}" "${TL_FONT_EMBED_SCRIPT}"
    COMMENT "Embedding the launcher's fonts"
    VERBATIM)
  set(${out_cpp} "${cpp}" PARENT_SCOPE)
endfunction()
