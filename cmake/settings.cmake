# Build settings shared by the shell and the page build. Development defaults
# point at a backend on this machine; release builds override every one.
set(CALVORA_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Backend project base URL")
set(CALVORA_PUBLISHABLE_KEY "sb_publishable_calvoraLocalDevelopmentKey00001" CACHE STRING
    "Publishable API key of the backend (public by design, 46 characters)")
set(CALVORA_UPDATE_CONTEXT "calvora-reseller" CACHE STRING "Context tag of the signed update message")
set(CALVORA_UPDATE_BASE "" CACHE STRING "Optional override of the update folder base URL")
set(CALVORA_MAKER_SITE_URL "https://www.calvora.com" CACHE STRING
    "The maker's web site (https://host), named with /resellers in the update helper's failure message")
set(CALVORA_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Update-signing public key: uncompressed SEC1 P-256 point, 130 hex digits (empty: development key pair in the build folder)")

string(LENGTH "${CALVORA_PUBLISHABLE_KEY}" _key_length)
if(NOT _key_length EQUAL 46)
  message(FATAL_ERROR "CALVORA_PUBLISHABLE_KEY must be 46 characters, got ${_key_length}")
endif()
string(LENGTH "${CALVORA_UPDATE_CONTEXT}" _context_length)
if(NOT _context_length EQUAL 16)
  message(FATAL_ERROR "CALVORA_UPDATE_CONTEXT must be 16 characters, got ${_context_length}")
endif()
# Written into the helper scripts as a quoted literal: a plain host only.
if(NOT CALVORA_MAKER_SITE_URL MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "CALVORA_MAKER_SITE_URL must be an http(s) origin without a path: ${CALVORA_MAKER_SITE_URL}")
endif()
if(NOT CALVORA_BACKEND_URL MATCHES "^https?://[^/]+$")
  message(FATAL_ERROR "CALVORA_BACKEND_URL must be an http(s) origin without a path: ${CALVORA_BACKEND_URL}")
endif()

# Development update key: generated once into the build folder, never committed.
if(CALVORA_UPDATE_PUBLIC_KEY STREQUAL "")
  set(_dev_key "${CMAKE_BINARY_DIR}/update-signing-dev.pem")
  if(NOT EXISTS "${_dev_key}")
    execute_process(COMMAND openssl ecparam -name prime256v1 -genkey -noout -out "${_dev_key}"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "could not generate the development update key")
    endif()
    file(CHMOD "${_dev_key}" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  execute_process(COMMAND openssl ec -in "${_dev_key}" -pubout -conv_form uncompressed -outform DER
                  OUTPUT_FILE "${CMAKE_BINARY_DIR}/update-signing-dev.pub.der" ERROR_QUIET)
  file(READ "${CMAKE_BINARY_DIR}/update-signing-dev.pub.der" _der HEX)
  # The uncompressed point is the last 65 bytes of the SubjectPublicKeyInfo.
  string(LENGTH "${_der}" _der_length)
  math(EXPR _point_start "${_der_length} - 130")
  string(SUBSTRING "${_der}" ${_point_start} 130 _point)
  set(CALVORA_UPDATE_PUBLIC_KEY_EFFECTIVE "${_point}")
else()
  set(CALVORA_UPDATE_PUBLIC_KEY_EFFECTIVE "${CALVORA_UPDATE_PUBLIC_KEY}")
endif()
if(NOT CALVORA_UPDATE_PUBLIC_KEY_EFFECTIVE MATCHES "^04[0-9a-fA-F]+$")
  message(FATAL_ERROR "update public key must be an uncompressed P-256 point in hex")
endif()
string(LENGTH "${CALVORA_UPDATE_PUBLIC_KEY_EFFECTIVE}" _pk_length)
if(NOT _pk_length EQUAL 130)
  message(FATAL_ERROR "update public key must be 130 hex digits")
endif()

set(CALVORA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/shell/app/build_settings.h.in"
               "${CALVORA_GENERATED_DIR}/build_settings.h" @ONLY)
