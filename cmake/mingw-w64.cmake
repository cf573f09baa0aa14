# Toolchain for a Windows build on Debian with MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DTQM_WITH_QT=OFF -DTQM_WITH_BENCH=OFF
# The posix flavour of the compiler, because its C++ library has std::thread and std::mutex.
# Programs are linked statically (the C++ runtime and winpthreads inside the .exe), so an
# .exe runs on a Windows PC without a DLL beside it. The tests run under Wine
# (cmake/windows_build.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TQM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TQM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TQM_MINGW_TRIPLET}-windres)

# Libraries and headers of the target come from the MinGW tree only, never from Linux's
# /usr; programs the build runs (cmake, ninja) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TQM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
