# Every program run as a careless caller or a hostile file would run it: closed
# standard descriptors, a terminal fed control bytes, /dev/full, /dev/zero and
# FIFOs, access control lists, long links, a held lock. Included by
# tests/CMakeLists.txt.
if(WIN32)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND OR NOT TARGET sample_bios)
  message(STATUS "No Python 3 or no sample_bios target: the untrusted runs test is not registered")
  return()
endif()

set(KESTA_UNTRUSTED_PROGRAMS --kesta $<TARGET_FILE:kesta>)
foreach(pair diff:kesta-diff info:kesta-info fonts:kesta-fonts get:kesta-get set:kesta-set)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 option)
  list(GET pair 1 program)
  if(TARGET ${program})
    list(APPEND KESTA_UNTRUSTED_PROGRAMS --${option} $<TARGET_FILE:${program}>)
  endif()
endforeach()

add_test(NAME untrusted_runs
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/untrusted_runs_test.py
          ${KESTA_UNTRUSTED_PROGRAMS} ${PROJECT_BINARY_DIR}/VGABIOS.BIN)
set_tests_properties(untrusted_runs PROPERTIES TIMEOUT 120)
