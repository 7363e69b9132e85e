# The browser page, built with emscripten and tested in headless Chromium where
# they are installed (.ci/run installs them). Emscripten's C++ library is older
# than the compilers' own, so this also keeps the library within what it takes.
# One build of each configuration is enough: not with the sanitizers or clang.
if(NOT KESTA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TARGET sample_bios
   AND TARGET kesta-info AND TARGET kesta-diff)
  add_test(NAME web_page
    COMMAND sh ${PROJECT_SOURCE_DIR}/web/tests/build_and_test.sh ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/web-cmake ${CMAKE_BINARY_DIR}/web)
  set_tests_properties(web_page PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
