# The Debian package (make package, or cmake --build BUILD --target package):
# the program under /usr with its desktop files, its runtime dependencies
# computed from the shared libraries it links (dpkg-shlibdeps), its version
# from project().
set(TALVANE_PACKAGE_MAINTAINER "Talvane developers <talvane@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Talvane developers")
set(CPACK_PACKAGE_CONTACT ${TALVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test tool for RADIUS, IdP appliance and CIAM services")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool for administrators of authentication services. One window sends\n"
    "test requests by hand and shows the answers: RADIUS Access-Requests with\n"
    "challenge sequences, the HMAC-signed REST API of an IdP appliance, and the\n"
    "RADIUS-session API of a CIAM service. Connection presets are kept per user,\n"
    "with their secrets sealed. talvane-cli runs the same tests from a shell, for\n"
    "scripts and monitoring.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
