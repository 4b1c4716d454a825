# Cross-builds the Windows program on Debian with mingw-w64 (win32 threads).
#
# Every executable comes out fully static (no MinGW runtime DLL beside it) with
# the PE header the shipped program needs: OS and subsystem version 10.0,
# DllCharacteristics 0x8160 (high-entropy ASLR, dynamic base, NX, terminal
# server aware) and time stamp 0, so builds are byte-reproducible.
#
# The GUI subsystem is chosen per target (WIN32_EXECUTABLE), not here: test
# programs stay console programs so their output reaches CTest. Targets that
# want a wide entry point (wmain / wWinMain) add -municode themselves.
#
# Cross-built programs run under Wine through cmake/wine-run.sh, which CMake
# uses for add_test(COMMAND <target>) and try_run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-win32)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-win32)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_AR ${mingw_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_prefix}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

string(JOIN "," pe_header_flags
  --no-insert-timestamp
  --major-os-version=10 --minor-os-version=0
  --major-subsystem-version=10 --minor-subsystem-version=0
  --tsaware --dynamicbase --nxcompat --high-entropy-va)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,${pe_header_flags}")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
