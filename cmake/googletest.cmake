# GoogleTest for every C++ suite: the targets GTest::gtest and GTest::gtest_main.
#
# A native build uses the installed package (Debian's libgtest-dev). A cross
# build compiles GoogleTest's sources for the target instead (Debian's
# googletest package puts them in /usr/src/googletest); so may a native build
# that points TOVMERE_GOOGLETEST_SOURCE at a source tree.
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
  set(default_googletest_source /usr/src/googletest)
else()
  set(default_googletest_source "")
endif()
set(TOVMERE_GOOGLETEST_SOURCE "${default_googletest_source}"
    CACHE PATH "GoogleTest source tree to build with the project (empty: the installed package)")

if(TOVMERE_GOOGLETEST_SOURCE)
  if(NOT EXISTS ${TOVMERE_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${TOVMERE_GOOGLETEST_SOURCE} "
                        "(run ./setup.sh --tests, or set TOVMERE_GOOGLETEST_SOURCE)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${TOVMERE_GOOGLETEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  # A C++ library without std::mutex (MinGW's win32 thread model, before
  # GCC 13): GoogleTest's one use of it gets a Win32 event instead.
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles("#include <mutex>\nstd::mutex m;\nint main() { m.lock(); }"
                            TOVMERE_HAS_STD_MUTEX)
  if(NOT TOVMERE_HAS_STD_MUTEX)
    set(notification ${CMAKE_CURRENT_LIST_DIR}/googletest/notification)
    target_sources(gtest PRIVATE ${notification}.cpp)
    target_compile_options(gtest PUBLIC "SHELL:-include ${notification}.h")
  endif()
  # GoogleTest names its targets GTest::… itself from 1.11 on.
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  # GLOBAL: every suite folder sees the targets, whichever includes this first.
  find_package(GTest REQUIRED GLOBAL)
endif()
