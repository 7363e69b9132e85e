# Each program says why a file it was given cannot be used on standard error,
# once, under its own name. Included by tests/CMakeLists.txt.
if(WIN32)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND OR NOT TARGET sample_bios)
  return()
endif()
set(KESTA_CAUSE_PROGRAMS)
foreach(program kesta-diff kesta-info kesta-fonts kesta-get kesta-set)
  if(TARGET ${program})
    list(APPEND KESTA_CAUSE_PROGRAMS --companion ${program} $<TARGET_FILE:${program}>)
  endif()
endforeach()
add_test(NAME file_causes
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/causes_test.py
          $<TARGET_FILE:kesta> ${PROJECT_BINARY_DIR}/VGABIOS.BIN ${KESTA_CAUSE_PROGRAMS})
set_tests_properties(file_causes PROPERTIES TIMEOUT 120)
