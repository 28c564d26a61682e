# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model,
# which std::thread and std::mutex need with GCC 12):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CALVORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CALVORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CALVORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CALVORA_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot (and an optional prefix
# of Windows builds of Brotli and OpenSSL); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${CALVORA_MINGW_TRIPLE} ${CALVORA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executables run without the compiler's DLLs beside them (under wine
# too): the C and C++ runtimes and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# How the build runs its own Windows programs (test discovery).
find_program(CALVORA_WINE NAMES wine wine64)
if(CALVORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CALVORA_WINE})
endif()
