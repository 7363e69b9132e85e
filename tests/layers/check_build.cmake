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

# Wants `target` refused by the build, its output naming `because` (what the
# compiler or the linker did not find).
function(expect_refused target because what)
  build_target(${target} outcome)
  if(outcome EQUAL 0)
    message(FATAL_ERROR "A program of the lowest layer built with ${what}")
  endif()
  if(NOT outcome_text MATCHES "${because}")
    message(FATAL_ERROR "The program with ${what} failed for another reason:\n${outcome_text}")
  endif()
endfunction()

expect_refused(layer_includes_above "bios/image.h" "an include of a layer above")
expect_refused(layer_calls_above "loadImageBytes" "a call into a layer above")
message(STATUS "An include of a layer above does not compile, a call into one does not link")
