# The Windows build of the shell (included by the top-level CMakeLists.txt).
# nlohmann/json is header-only and serves the cross compiler from the build
# machine. The Brotli decoder and OpenSSL's libcrypto must be Windows builds:
# scripts/windows_libraries.sh makes them from Debian's source packages into a
# prefix given as CALVORA_WINDOWS_PREFIX (the toolchain file searches it).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(CALVORA_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${CALVORA_HOST_HEADERS}")
set(HOST_HEADER_DIRS nlohmann)
# Without the prefix the build machine's Brotli headers let the decoder's
# caller compile (the executable is not linked then).
if(NOT EXISTS "${CALVORA_WINDOWS_PREFIX}/include/brotli/decode.h")
  list(APPEND HOST_HEADER_DIRS brotli)
elseif(IS_SYMLINK "${CALVORA_HOST_HEADERS}/brotli")
  file(REMOVE "${CALVORA_HOST_HEADERS}/brotli")
endif()
foreach(header_dir IN LISTS HOST_HEADER_DIRS)
  if(NOT EXISTS "${CALVORA_HOST_HEADERS}/${header_dir}" AND EXISTS "/usr/include/${header_dir}")
    file(CREATE_LINK "/usr/include/${header_dir}" "${CALVORA_HOST_HEADERS}/${header_dir}" SYMBOLIC)
  endif()
endforeach()
add_library(calvora_host_headers INTERFACE)
target_include_directories(calvora_host_headers SYSTEM INTERFACE "${CALVORA_HOST_HEADERS}")

find_library(CALVORA_WIN_BROTLIDEC NAMES brotlidec brotlidec-static)
find_library(CALVORA_WIN_BROTLICOMMON NAMES brotlicommon brotlicommon-static)
find_path(CALVORA_WIN_BROTLI_INCLUDE NAMES brotli/decode.h)
set(OPENSSL_USE_STATIC_LIBS ON)
find_package(OpenSSL 3 QUIET)
if(CALVORA_WIN_BROTLIDEC AND CALVORA_WIN_BROTLICOMMON AND CALVORA_WIN_BROTLI_INCLUDE AND OpenSSL_FOUND)
  set(CALVORA_WINDOWS_FULL ON)
  # libcrypto's random source is BCryptGenRandom.
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES bcrypt)
  add_library(calvora_win_brotli INTERFACE)
  target_include_directories(calvora_win_brotli SYSTEM INTERFACE "${CALVORA_WIN_BROTLI_INCLUDE}")
  # The decoder before the common part it uses.
  target_link_libraries(calvora_win_brotli INTERFACE ${CALVORA_WIN_BROTLIDEC} ${CALVORA_WIN_BROTLICOMMON})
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
