# Cross build of kesta.exe for 64-bit Windows with the MinGW-w64 toolchain:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKESTA_TESTS=OFF
# The program is linked statically, so kesta.exe runs without any DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTA_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(KESTA_MINGW_CXX NAMES ${KESTA_MINGW_TRIPLET}-g++ ${KESTA_MINGW_TRIPLET}-g++-win32
             ${KESTA_MINGW_TRIPLET}-g++-posix REQUIRED)
set(CMAKE_CXX_COMPILER ${KESTA_MINGW_CXX})
set(CMAKE_C_COMPILER ${KESTA_MINGW_TRIPLET}-gcc)
set(CMAKE_RC_COMPILER ${KESTA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs that the build itself runs (the sample image's generator) run
# under wine when it is there.
find_program(KESTA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTA_WINE})
endif()
