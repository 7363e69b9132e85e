# kesta as a process against the files it replaces: simultaneous imports, an
# export racing an import, signals at random moments, FIFOs, a second user in
# a read-only folder or a shared group, and a tmpfs with room for the edit but
# not for a copy. Included by tests/CMakeLists.txt.
if(WIN32)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND OR NOT TARGET sample_bios)
  message(STATUS "No Python 3 or no sample_bios target: the replace test is not registered")
  return()
endif()

add_test(NAME replace_races_signals_users
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/replace_test.py
          $<TARGET_FILE:kesta> ${PROJECT_BINARY_DIR}/VGABIOS.BIN)
set_tests_properties(replace_races_signals_users PROPERTIES TIMEOUT 300)
