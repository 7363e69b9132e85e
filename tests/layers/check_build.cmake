# Builds the three programs of this folder in the build folder BUILD and wants:
# the one that stays in its layer built, the one that includes a layer above
# refused by the compiler, the one that calls into a layer above refused by
# the linker, each for that reason.
#   cmake -DBUILD=... -P check_build.cmake
function(build_target target outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${outcome} "${status}" PARENT_SCOPE)
  set(${outcome}_text "${out}" PARENT_SCOPE)
endfunction()

build_target(layer_within_own control)
if(NOT control EQUAL 0)
  message(FATAL_ERROR "A program of the lowest layer that keeps to it does not build:\n${control_text}")
endif()

build_target(layer_includes_above included)
if(included EQUAL 0)
  message(FATAL_ERROR "A program of the lowest layer compiled with an include of a layer above")
endif()
if(NOT included_text MATCHES "bios/image.h")
  message(FATAL_ERROR "The include of a layer above failed for another reason:\n${included_text}")
endif()

build_target(layer_calls_above called)
if(called EQUAL 0)
  message(FATAL_ERROR "A program of the lowest layer linked with a call into a layer above")
endif()
if(NOT called_text MATCHES "loadImageBytes")
  message(FATAL_ERROR "The call into a layer above failed for another reason:\n${called_text}")
endif()
message(STATUS "An include of a layer above does not compile, a call into one does not link")
