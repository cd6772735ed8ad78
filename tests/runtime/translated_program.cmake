# tl_translated_program(NAME SOURCES file.c... [FLAGS ...] [DEPENDS header...]
#                       [DISPLAY | SCREEN lib] [MAP]):
# a freestanding C program for the PowerPC 750, built three ways at build time:
#   ${NAME}.elf            linked at 0x80003100, runs under qemu-ppc
#   ${NAME}_data/sys/main.dol   the same program as a DOL
#   ${NAME}                the DOL translated by dolxlate, compiled and linked
#                          with the reference runtime (ggfq_main), without a
#                          display library, with the game's window (DISPLAY),
#                          or with the screen that library `lib` gives
# With MAP the translation gets a symbol map of the ELF's text symbols
# (${NAME}.map, "address name" lines): functions reached only through `rfi`,
# a register or code copied at run time are translated too, under their names.
# Sets ${NAME}_ELF and ${NAME}_DATA in the caller's scope.
find_program(TL_PPC_GCC powerpc-linux-gnu-gcc)
find_program(TL_QEMU_PPC qemu-ppc)
find_program(TL_PPC_NM powerpc-linux-gnu-nm)

if(NOT TARGET elf_to_dol)
  add_executable(elf_to_dol ${CMAKE_CURRENT_LIST_DIR}/tools/elf_to_dol.cpp)
  target_link_libraries(elf_to_dol PRIVATE tl_ppc_support)
  tl_warnings(elf_to_dol)
endif()

set(TL_GUEST_DIR ${CMAKE_CURRENT_LIST_DIR}/guest)

function(tl_translated_program name)
  cmake_parse_arguments(ARG "DISPLAY;MAP" "SCREEN" "SOURCES;FLAGS;DEPENDS" ${ARGN})
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(data ${CMAKE_CURRENT_BINARY_DIR}/${name}_data)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${name}_gen)
  add_custom_command(OUTPUT ${elf}
    COMMAND ${TL_PPC_GCC} -mcpu=750 -O2 -ffreestanding -nostdlib -fno-pie -no-pie -static
            -fno-asynchronous-unwind-tables -Wl,--no-warn-rwx-segments -Wl,--build-id=none
            -I${TL_GUEST_DIR} ${ARG_FLAGS} -T ${TL_GUEST_DIR}/program.ld -o ${elf} ${ARG_SOURCES} -lgcc
    DEPENDS ${ARG_SOURCES} ${ARG_DEPENDS} ${TL_GUEST_DIR}/guest.h ${TL_GUEST_DIR}/program.ld
    COMMENT "PowerPC program ${name}" VERBATIM)
  add_custom_command(OUTPUT ${data}/sys/main.dol
    COMMAND ${CMAKE_COMMAND} -E make_directory ${data}/sys
    COMMAND elf_to_dol ${elf} ${data}/sys/main.dol
    DEPENDS ${elf} elf_to_dol VERBATIM)
  set(map_option "")
  set(map_file "")
  if(ARG_MAP)
    set(map_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    add_custom_command(OUTPUT ${map_file}
      COMMAND sh -c "\"$0\" \"$1\" >\"$2.nm\" && awk '$2 == \"T\" || $2 == \"t\" { print $1, $3 }' \"$2.nm\" >\"$2\""
              ${TL_PPC_NM} ${elf} ${map_file}
      DEPENDS ${elf} VERBATIM)
    set(map_option --map ${map_file})
  endif()
  add_custom_command(OUTPUT ${gen}/recomp_funcs.h ${gen}/funcs_000.cpp ${gen}/func_table.cpp
    COMMAND sh -c "out=$2; \"$0\" \"$@\" --no-comments >\"$out.log\""
            $<TARGET_FILE:dolxlate> ${data}/sys/main.dol ${gen} ${map_option}
    DEPENDS ${data}/sys/main.dol dolxlate ${map_file}
    COMMENT "Translating ${name}" VERBATIM)
  add_executable(${name} ${gen}/funcs_000.cpp ${gen}/func_table.cpp)
  target_include_directories(${name} PRIVATE ${gen})
  if(ARG_SCREEN)
    target_link_libraries(${name} PRIVATE ggfq_main ${ARG_SCREEN})
  elseif(ARG_DISPLAY)
    target_link_libraries(${name} PRIVATE ggfq_main ggfq_display)
  else()
    target_link_libraries(${name} PRIVATE ggfq_main ggfq_no_display)
  endif()
  set(${name}_ELF ${elf} PARENT_SCOPE)
  set(${name}_DATA ${data} PARENT_SCOPE)
endfunction()
