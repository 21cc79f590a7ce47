# The libraries of the Windows build, as the targets the Linux build finds with
# find_package: OpenSSL and libcurl built statically by scripts/windows-deps.sh
# (its prefix is TALVANE_WINDOWS_DEPS), the header-only nlohmann-json, fmt and
# cpp-httplib staged there, and GoogleTest built from Debian's sources.
if(NOT TALVANE_WINDOWS_DEPS OR NOT EXISTS ${TALVANE_WINDOWS_DEPS}/.complete)
  message(FATAL_ERROR "TALVANE_WINDOWS_DEPS must name the prefix scripts/windows-deps.sh prints")
endif()
set(deps ${TALVANE_WINDOWS_DEPS})

find_package(Threads REQUIRED)

add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES IMPORTED_LOCATION ${deps}/lib/libcrypto.a
                      INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
                      INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;Threads::Threads")
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES IMPORTED_LOCATION ${deps}/lib/libssl.a
                      INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES IMPORTED_LOCATION ${deps}/lib/libcurl.a
                      INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
                      INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;ws2_32;crypt32;bcrypt;gdi32")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                      ${deps}/include)
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
                      INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)

# The single-header cpp-httplib for the test fakes (the Linux build links
# Debian's shared library).
add_library(talvane_httplib INTERFACE)
target_include_directories(talvane_httplib SYSTEM INTERFACE ${deps}/include)
target_compile_definitions(talvane_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(talvane_httplib INTERFACE OpenSSL::SSL ws2_32 crypt32)
add_library(PkgConfig::HTTPLIB ALIAS talvane_httplib)

if(TALVANE_TESTS)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its targets come with the GTest:: names.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
