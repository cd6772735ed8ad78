# cmake -DTOOL=NM|OBJDUMP -DPROGRAM=path -DCONSOLE=path -DWINDOW=path -P linked_pieces.cmake
# The file dialog is linked only into the launcher's window: the console
# front end carries neither its code (NM: no platform::open_file_dialog
# symbol) nor, on Windows, its system library (OBJDUMP: no comdlg32.dll
# import). The window is checked to have it, so that the check can fail.

function(pieces binary out_var)
  if(TOOL STREQUAL "NM")
    execute_process(COMMAND "${PROGRAM}" -C "${binary}" RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    set(needle "platform::open_file_dialog")
  else()
    execute_process(COMMAND "${PROGRAM}" -p "${binary}" RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    string(TOLOWER "${text}" text)
    set(needle "comdlg32.dll")
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed on ${binary}: ${err}")
  endif()
  string(FIND "${text}" "${needle}" at)
  if(at LESS 0)
    set(${out_var} "" PARENT_SCOPE)
  else()
    set(${out_var} "${needle}" PARENT_SCOPE)
  endif()
endfunction()

pieces("${WINDOW}" in_window)
if(NOT in_window)
  message(FATAL_ERROR "the launcher's window has no file dialog (${TOOL})")
endif()
pieces("${CONSOLE}" in_console)
if(in_console)
  message(FATAL_ERROR "${CONSOLE} links the file dialog: ${in_console}")
endif()
