# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE of
# cmake/Packaging.cmake). A Debian package installs below /usr, and the
# files it carries under /etc and /lib/systemd go below the staging folder
# through DESTDIR.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Each package's own description names it in its first line.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
endif()
