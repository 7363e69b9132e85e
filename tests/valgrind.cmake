# An export and an import of the sample image under valgrind's memory checker:
# no invalid access, no use of uninitialised bytes, no leak. Registered when
# valgrind is found and the build has no sanitizer of its own (the two do not
# mix). Run by CTest as this same file in script mode.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY_FILE ${SAMPLE} ${WORK}/VGABIOS.BIN)
  set(memcheck ${VALGRIND} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
    --show-leak-kinds=definite,indirect --quiet)
  foreach(run "-ba;VGABIOS.TXT;VGABIOS.BIN" "-i;VGABIOS.TXT;VGABIOS.BIN")
    execute_process(COMMAND ${memcheck} ${KESTA} ${run} WORKING_DIRECTORY ${WORK}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "valgrind kesta ${run}: status ${rc}\n${out}\n${err}")
    endif()
    message(STATUS "valgrind kesta ${run}: clean")
  endforeach()
  file(REMOVE_RECURSE ${WORK})
  return()
endif()

find_program(KESTA_VALGRIND valgrind)
if(KESTA_VALGRIND AND NOT KESTA_SANITIZE)
  add_test(NAME valgrind_export_import
    COMMAND ${CMAKE_COMMAND} -DVALGRIND=${KESTA_VALGRIND} -DKESTA=$<TARGET_FILE:kesta>
      -DSAMPLE=${PROJECT_BINARY_DIR}/VGABIOS.BIN -DWORK=${CMAKE_CURRENT_BINARY_DIR}/valgrind-work
      -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(valgrind_export_import PROPERTIES TIMEOUT 600)
endif()
