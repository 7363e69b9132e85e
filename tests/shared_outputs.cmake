# Every program against the places its output goes: links that another user plants in a
# shared folder, /dev/full as standard output, /dev/stdout into a pipe, and a terminal fed
# the bidirectional controls. Included by tests/CMakeLists.txt.
if(WIN32)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND OR NOT TARGET sample_bios)
  message(STATUS "No Python 3 or no sample_bios target: the shared outputs test is not registered")
  return()
endif()
foreach(program kesta-fonts kesta-get kesta-set kesta-diff kesta-info)
  if(NOT TARGET ${program})
    message(STATUS "No ${program} target: the shared outputs test is not registered")
    return()
  endif()
endforeach()

add_test(NAME shared_outputs
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/shared_outputs_test.py
          --kesta $<TARGET_FILE:kesta> --fonts $<TARGET_FILE:kesta-fonts> --get $<TARGET_FILE:kesta-get>
          --set $<TARGET_FILE:kesta-set> --diff $<TARGET_FILE:kesta-diff> --info $<TARGET_FILE:kesta-info>
          ${PROJECT_BINARY_DIR}/VGABIOS.BIN)
set_tests_properties(shared_outputs PROPERTIES TIMEOUT 180)
