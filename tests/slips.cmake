# A new user's slips through the real programs: --help and --version, an
# export over a BIOS image, names the other way round, a UTF-16 data file, a
# partial export against a full one, colour switches under a pseudo-terminal.
# Included by tests/CMakeLists.txt.
if(WIN32)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND OR NOT TARGET sample_bios)
  message(STATUS "No Python 3 or no sample_bios target: the slips test is not registered")
  return()
endif()
# Every companion program that the build defines takes --help and --version.
get_property(KESTA_SLIP_COMPANIONS GLOBAL PROPERTY KESTA_COMPANION_PROGRAMS)
set(KESTA_SLIP_PROGRAMS)
foreach(program ${KESTA_SLIP_COMPANIONS})
  list(APPEND KESTA_SLIP_PROGRAMS --companion ${program} $<TARGET_FILE:${program}>)
endforeach()
add_test(NAME user_slips
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/slips_test.py
          $<TARGET_FILE:kesta> ${PROJECT_BINARY_DIR}/VGABIOS.BIN ${KESTA_SLIP_PROGRAMS})
set_tests_properties(user_slips PROPERTIES TIMEOUT 120)
