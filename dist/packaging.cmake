# The Debian package of both programs: cpack -G DEB in a Release build (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quorvane developers")
set(CPACK_PACKAGE_CONTACT "quorvane developers <${QUORVANE_CONTACT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run a program, log off, suspend, reboot or shut down at a chosen moment")
set(CPACK_PACKAGE_DESCRIPTION "quorvane carries out one action at one moment: it runs a program or
opens a file, logs off, suspends, reboots or shuts down, each also
forced, at a clock time, after a countdown or after minutes without
input, after an optional warning that counts down. fetchwick, shipped
with it, checks for a newer version and installs it only when its
installer carries a valid OpenPGP signature.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qt6-wayland: on a Wayland session the windows go to the compositor itself (Xwayland cannot
# bring the warning forward, nor take an activation token).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "curl, gpgv, xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvane.example.org/")
include(CPack)
