# kesta in a real terminal (tmux): banner, progress line, success and error
# lines as a person sees them. Included by tests/CMakeLists.txt.
if(WIN32)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND OR NOT TARGET sample_bios)
  message(STATUS "No Python 3 or no sample_bios target: the terminal test is not registered")
  return()
endif()

add_test(NAME terminal_screen
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/terminal_test.py
          $<TARGET_FILE:kesta> ${PROJECT_BINARY_DIR}/VGABIOS.BIN)
# 77: tmux is not installed.
set_tests_properties(terminal_screen PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
