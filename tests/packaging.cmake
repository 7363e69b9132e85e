# The manual page and the Debian package. Included by tests/CMakeLists.txt.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "No Python 3: the manual page and package tests are not registered")
  return()
endif()

# kesta and the companion programs that the build defines, each of which
# the package must hold with its manual page.
get_property(KESTA_COMPANIONS GLOBAL PROPERTY KESTA_COMPANION_PROGRAMS)
set(KESTA_PACKAGED_PROGRAMS kesta ${KESTA_COMPANIONS})
set(KESTA_COMPANION_PAGES)
foreach(program ${KESTA_PACKAGED_PROGRAMS})
  if(NOT program STREQUAL "kesta")
    list(APPEND KESTA_COMPANION_PAGES
         --companion ${PROJECT_SOURCE_DIR}/docs/${program}.1 $<TARGET_FILE:${program}>)
  endif()
endforeach()

add_test(NAME man_page
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/man_page_test.py
          ${PROJECT_SOURCE_DIR}/docs/kesta.1 ${PROJECT_SOURCE_DIR}/src/core/messages.cpp
          ${KESTA_COMPANION_PAGES})
set_tests_properties(man_page PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# Installs the build tree, runs cpack on it (which also runs its preinstall
# step, a no-op on a built tree), unpacks the .deb and runs the program from it.
if(TARGET sample_bios)
  add_test(NAME debian_package
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/package_test.py
            ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
            ${PROJECT_BINARY_DIR}/VGABIOS.BIN ${PROJECT_SOURCE_DIR}/docs
            ${KESTA_PACKAGED_PROGRAMS})
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
else()
  message(STATUS "No sample_bios target: the package test is not registered")
endif()
