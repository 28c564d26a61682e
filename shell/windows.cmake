# The shell's layers on Windows (included by shell/CMakeLists.txt): the same
# portable core, with platform/windows/ in place of platform/linux/.

# The system services without a window: secure random, secret comparison,
# new files, UTF-16 text, large pages.
add_library(calvora_shell_system STATIC
            platform/windows/secure_random.cpp platform/windows/secure_compare.cpp
            platform/windows/new_file_open.cpp platform/windows/wide_text.cpp
            platform/windows/large_pages.cpp)
target_include_directories(calvora_shell_system PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(calvora_shell_system PUBLIC bcrypt)

file(GLOB SHELL_CORE_SOURCES CONFIGURE_DEPENDS
     foundation/*.cpp app/*.cpp assets/*.cpp bridge/*.cpp commands/*.cpp update/*.cpp)
# Without a Windows build of OpenSSL the signature check, and so the update
# command and the command table that registers it, are left out.
if(NOT CALVORA_WINDOWS_FULL)
  list(FILTER SHELL_CORE_SOURCES EXCLUDE REGEX
       "/(update/update_signature|update/update_verification|commands/run_update_installer|app/command_registry)\\.cpp$")
endif()
add_library(calvora_shell_core STATIC ${SHELL_CORE_SOURCES})
target_include_directories(calvora_shell_core PUBLIC "${CMAKE_SOURCE_DIR}" "${CALVORA_GENERATED_DIR}")
target_link_libraries(calvora_shell_core PUBLIC calvora_shell_system calvora_page_policy calvora_host_headers ZLIB::ZLIB)
if(CALVORA_WINDOWS_FULL)
  target_link_libraries(calvora_shell_core PUBLIC OpenSSL::Crypto calvora_win_brotli)
endif()

# Processes, the executable's path, the temporary folder, the browser
# launcher and the exit request: what the commands and the update hand-off
# need from Windows, tested under wine on their own.
file(GLOB SHELL_OS_SOURCES CONFIGURE_DEPENDS platform/windows/*.cpp)
list(FILTER SHELL_OS_SOURCES EXCLUDE REGEX "/(secure_random|secure_compare|new_file_open|wide_text|large_pages)\\.cpp$")
list(FILTER SHELL_OS_SOURCES EXCLUDE REGEX "/(host|webview_[a-z_]+|main_window|file_save_dialog)\\.cpp$")
add_library(calvora_shell_os STATIC ${SHELL_OS_SOURCES})
target_link_libraries(calvora_shell_os PUBLIC calvora_shell_core)

# The host: the main window, WebView2 (through our own declarations of its
# interfaces, loaded at run time from WebView2Loader.dll) and the save dialog.
file(GLOB SHELL_PLATFORM_SOURCES CONFIGURE_DEPENDS
     platform/windows/host.cpp platform/windows/webview_*.cpp platform/windows/main_window.cpp
     platform/windows/file_save_dialog.cpp)
add_library(calvora_shell_platform STATIC ${SHELL_PLATFORM_SOURCES})
target_link_libraries(calvora_shell_platform PUBLIC calvora_shell_os calvora_shell_core
                      ole32 oleaut32 uuid shell32 shlwapi dwmapi user32 gdi32)

# calvora-reseller.exe: the GUI subsystem, the page files embedded as on
# Linux. The embedder and the built page come from the native build.
set(CALVORA_EMBED_TOOL "" CACHE FILEPATH "calvora-embed of the native build")
set(CALVORA_PAGE_DIST "" CACHE PATH "The built page files (page-dist of the native build)")
if(CALVORA_WINDOWS_FULL AND CALVORA_EMBED_TOOL AND CALVORA_PAGE_DIST)
  set(PAGE_DIST_NAMES
      index.html style.css app.js fonts/inter.css fonts/inter-latin.woff2 fonts/inter-latin-ext.woff2 calvora-logo.png)
  set(EMBEDDED_ASSETS_CPP "${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp")
  list(TRANSFORM PAGE_DIST_NAMES PREPEND "${CALVORA_PAGE_DIST}/" OUTPUT_VARIABLE PAGE_DIST_FILES)
  add_custom_command(
    OUTPUT "${EMBEDDED_ASSETS_CPP}"
    COMMAND "${CALVORA_EMBED_TOOL}" --out "${EMBEDDED_ASSETS_CPP}" --root "${CALVORA_PAGE_DIST}" ${PAGE_DIST_NAMES}
    DEPENDS ${PAGE_DIST_FILES}
    COMMENT "Embedding the page files"
    VERBATIM)
  add_library(calvora_shell_assets STATIC "${EMBEDDED_ASSETS_CPP}")
  target_link_libraries(calvora_shell_assets PUBLIC calvora_shell_core)
  add_executable(calvora-reseller WIN32 main.cpp platform/windows/resources.rc)
  target_link_libraries(calvora-reseller PRIVATE calvora_shell_platform calvora_shell_assets)
endif()
