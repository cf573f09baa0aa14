# The Windows build with MinGW-w64: included by the top-level CMakeLists.txt when the
# target is Windows and the compiler GCC's (cmake/mingw-w64.cmake on Debian, or MSYS2 on a
# Windows PC). What it holds:
#  - the system headers' switches every source needs (Windows 7's API and up, the POSIX
#    names localtime_r and gmtime_r of MinGW's C library, no min/max macros);
#  - when cross-compiling on Linux: the tests run under Wine (cmake/wine_run.sh, one
#    prefix per build tree), GoogleTest is built from Debian's source package
#    (/usr/src/googletest, the package `googletest`), and the header-only JSON library is
#    taken from Debian's package, since neither has a MinGW build in Debian.

add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
                        _POSIX_THREAD_SAFE_FUNCTIONS)

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# ---- Tests under Wine ----
# Only a build with tests needs Wine (./package builds the ZIP without them).
if((NOT DEFINED BUILD_TESTING OR BUILD_TESTING) AND NOT TQM_FUZZ)
  find_program(TQM_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_program(TQM_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(TQM_WINE_PREFIX "${PROJECT_BINARY_DIR}/wine-prefix" CACHE PATH
      "The Wine prefix the tests run in (made on first use)")
  # Every Windows program the tests start, and the discovery of each test binary's cases,
  # goes through the wrapper, which makes the prefix and starts its server when needed.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/cmake/wine_run.sh;${TQM_WINE_PREFIX};${TQM_WINE};${TQM_WINESERVER}")
  # The test binaries' cases are listed when CTest starts, not at build time, so the build
  # needs no Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# ---- GoogleTest from Debian's source package ----
set(TQM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
if((NOT DEFINED BUILD_TESTING OR BUILD_TESTING) AND NOT TQM_FUZZ)
  if(NOT EXISTS "${TQM_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest sources in ${TQM_GOOGLETEST_SOURCE}: "
                        "install Debian's package googletest (scripts/deps.sh does)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)  # Windows threads, as on MinGW usual
  add_subdirectory("${TQM_GOOGLETEST_SOURCE}" "${PROJECT_BINARY_DIR}/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    # GoogleTest's own code is not ours to hold to our warnings.
    target_compile_options(${lib} PRIVATE -w)
    if(NOT TARGET GTest::${lib})  # GoogleTest names some itself
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  set(GTest_FOUND TRUE)
endif()

# ---- The JSON library's headers from Debian's package ----
# Only its folder, through a link of its own: adding /usr/include itself would put Linux's C
# headers in front of MinGW's.
find_path(TQM_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
if(NOT TQM_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "No nlohmann/json.hpp: install Debian's nlohmann-json3-dev")
endif()
set(tqm_json_root "${PROJECT_BINARY_DIR}/include/nlohmann_json")
file(MAKE_DIRECTORY "${tqm_json_root}")
if(NOT EXISTS "${tqm_json_root}/nlohmann")
  file(CREATE_LINK "${TQM_NLOHMANN_JSON_INCLUDE}/nlohmann" "${tqm_json_root}/nlohmann" SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${tqm_json_root}")
