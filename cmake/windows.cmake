# The Windows build of the shell (included by the top-level CMakeLists.txt).
# Header-only and build-machine headers: nlohmann/json and the Brotli and
# OpenSSL declarations are plain C/C++ and serve the cross compiler as they
# are; their libraries must be Windows builds (CALVORA_WINDOWS_PREFIX).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(CALVORA_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${CALVORA_HOST_HEADERS}")
foreach(header_dir nlohmann brotli)
  if(NOT EXISTS "${CALVORA_HOST_HEADERS}/${header_dir}" AND EXISTS "/usr/include/${header_dir}")
    file(CREATE_LINK "/usr/include/${header_dir}" "${CALVORA_HOST_HEADERS}/${header_dir}" SYMBOLIC)
  endif()
endforeach()
add_library(calvora_host_headers INTERFACE)
target_include_directories(calvora_host_headers SYSTEM INTERFACE "${CALVORA_HOST_HEADERS}")

# Windows builds of the Brotli decoder and of OpenSSL's libcrypto: Debian has
# none, so the executable is linked only when a prefix provides them.
find_library(CALVORA_WIN_BROTLIDEC NAMES brotlidec brotlidec-static)
find_library(CALVORA_WIN_BROTLICOMMON NAMES brotlicommon brotlicommon-static)
find_package(OpenSSL 3 QUIET)
if(CALVORA_WIN_BROTLIDEC AND CALVORA_WIN_BROTLICOMMON AND OpenSSL_FOUND)
  set(CALVORA_WINDOWS_FULL ON)
else()
  set(CALVORA_WINDOWS_FULL OFF)
  message(STATUS "No Windows builds of Brotli and OpenSSL (CALVORA_WINDOWS_PREFIX): "
                 "calvora-reseller.exe is not linked; the platform layer and its tests are built")
endif()

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

enable_testing()
# The page policy (security policy, download-link rule) is plain C++, shared with the backend.
add_subdirectory(page_policy)
add_subdirectory(shell)
add_subdirectory(tests/windows)
