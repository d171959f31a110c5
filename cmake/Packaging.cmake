# The release packages, made by `cpack` in a built tree (after the build):
#
#   Windows tree  HScoreDll-<version>-win32.zip (preset windows) or
#                 HScoreDll-<version>-win64.zip (preset windows64):
#                 everything `cmake --install` installs (the DLL, the import
#                 libraries and the .def, the header, the page images, the
#                 CMake package with the toolchain file, the notices)
#   Linux tree    HScoreDll-<version>-linux-x86_64.tar.gz: the same for
#                 Linux, the library, development and server components in
#                 one archive; and one Debian package per group below:
#                   libhscoredll1     the shared library (shlibs, ldconfig
#                                     trigger) and its page images
#                   libhscoredll-dev  header, link, CMake package, .pc,
#                                     the tool hscore
#                   hscore-server     the score server as a system service:
#                                     unit, user hscore, /var/lib/hscore-server,
#                                     /etc/hscore-server/server.toml
#
#   cpack -B <folder>                  every package of the tree
#   cpack -G DEB -B <folder>           the Debian packages only
#
# The archives hold what the plain install holds. What only a Debian package
# carries (the unit, the configuration under /etc, each package's copyright
# file and changelog) is installed by rules excluded from the plain install,
# so that `cmake --install` never writes outside its prefix.
# Included at the end of the root CMakeLists.txt, after cmake/Install.cmake.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the HScoreDll developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "High-score keeping, display and submission for casual games")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Release files without their debug information.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
# The archives: one folder HScoreDll-<version>-<system> holding the install
# tree (no component split).
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Per generator (the Debian packages install below /usr): cpack reads this
# file for each generator it runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingGenerators.cmake)

if(NOT WIN32)
  set(_hs_deploy ${CMAKE_SOURCE_DIR}/server/deploy)
  set(HSCORE_PACKAGE_MAINTAINER "HScoreDll developers <hscoredll@invalid>" CACHE STRING
      "Maintainer field of the Debian packages")

  # What only the Debian packages carry. Absolute destinations: cpack
  # installs them below its staging folder (DESTDIR).
  install(FILES ${_hs_deploy}/hscore-server.service DESTINATION /lib/systemd/system
          COMPONENT server_system EXCLUDE_FROM_ALL)
  install(FILES ${_hs_deploy}/server.toml DESTINATION /etc/hscore-server
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
          COMPONENT server_system EXCLUDE_FROM_ALL)
  # The packages' revision of this version.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(_hs_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

  # Each package's copyright file and Debian changelog (one entry for this
  # release, dated when the tree was configured or by SOURCE_DATE_EPOCH;
  # what changed is in CHANGELOG.md).
  string(TIMESTAMP _hs_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  foreach(_hs_deb libhscoredll1 libhscoredll-dev hscore-server)
    string(MAKE_C_IDENTIFIER "${_hs_deb}" _hs_deb_id)
    set(_hs_deb_doc ${CMAKE_BINARY_DIR}/package/${_hs_deb})
    file(WRITE ${_hs_deb_doc}/changelog.Debian
         "${_hs_deb} (${_hs_deb_version}) stable; urgency=medium\n\n"
         "  * Release ${PROJECT_VERSION} (CHANGELOG.md of HScoreDll).\n\n"
         " -- ${HSCORE_PACKAGE_MAINTAINER}  ${_hs_deb_date}\n")
    file(ARCHIVE_CREATE OUTPUT ${_hs_deb_doc}/changelog.Debian.gz PATHS ${_hs_deb_doc}/changelog.Debian
         FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
    install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_hs_deb}
            RENAME copyright COMPONENT deb_doc_${_hs_deb_id} EXCLUDE_FROM_ALL)
    install(FILES ${_hs_deb_doc}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_hs_deb}
            COMPONENT deb_doc_${_hs_deb_id} EXCLUDE_FROM_ALL)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/hscore-server
          COMPONENT server_system EXCLUDE_FROM_ALL)

  # Components into packages.
  set(CPACK_COMPONENTS_ALL library development server server_system
      deb_doc_libhscoredll1 deb_doc_libhscoredll_dev deb_doc_hscore_server)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  set(CPACK_COMPONENT_LIBRARY_GROUP libhscoredll1)
  set(CPACK_COMPONENT_DEB_DOC_LIBHSCOREDLL1_GROUP libhscoredll1)
  set(CPACK_COMPONENT_DEVELOPMENT_GROUP libhscoredll_dev)
  set(CPACK_COMPONENT_DEB_DOC_LIBHSCOREDLL_DEV_GROUP libhscoredll_dev)
  set(CPACK_COMPONENT_SERVER_GROUP hscore_server)
  set(CPACK_COMPONENT_SERVER_SYSTEM_GROUP hscore_server)
  set(CPACK_COMPONENT_DEB_DOC_HSCORE_SERVER_GROUP hscore_server)

  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HSCORE_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  set(CPACK_DEBIAN_LIBHSCOREDLL1_PACKAGE_NAME libhscoredll1)
  set(CPACK_DEBIAN_LIBHSCOREDLL1_PACKAGE_SECTION libs)
  # dpkg runs ldconfig once after every package that installs a library
  # (cpack's scripts call it as well, for older dpkg).
  file(WRITE ${CMAKE_BINARY_DIR}/package/libhscoredll1/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBHSCOREDLL1_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/libhscoredll1/triggers)
  set(CPACK_DEBIAN_LIBHSCOREDLL1_DESCRIPTION
      "High-score library for casual games\nThe shared library libHScoreDll.so.1: the local high-score table of each\ngame mode in a checksummed score file, saved games, and the pages that\nsubmit the table to the portal's online list as a signed score report,\nwith the pages' images.")

  set(CPACK_DEBIAN_LIBHSCOREDLL_DEV_PACKAGE_NAME libhscoredll-dev)
  set(CPACK_DEBIAN_LIBHSCOREDLL_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_LIBHSCOREDLL_DEV_PACKAGE_DEPENDS "libhscoredll1 (= ${_hs_deb_version})")
  set(CPACK_DEBIAN_LIBHSCOREDLL_DEV_DESCRIPTION
      "High-score library for casual games (development files)\nThe header HScoreDll.h, the link libHScoreDll.so, the CMake package\n(find_package(HScoreDll), with hscore_ship), HScoreDll.pc for pkg-config,\nand the tool hscore that signs settings files, dumps score files and\nprints release entries.")

  set(CPACK_DEBIAN_HSCORE_SERVER_PACKAGE_NAME hscore-server)
  set(CPACK_DEBIAN_HSCORE_SERVER_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_HSCORE_SERVER_PACKAGE_DEPENDS "adduser")
  set(CPACK_DEBIAN_HSCORE_SERVER_PACKAGE_CONTROL_EXTRA
      ${_hs_deploy}/conffiles ${_hs_deploy}/postinst ${_hs_deploy}/prerm ${_hs_deploy}/postrm)
  set(CPACK_DEBIAN_HSCORE_SERVER_DESCRIPTION
      "Score server of HScoreDll games\nhscore-server receives the score reports that the games' send pages post,\nchecks and weighs them, keeps them in SQLite or PostgreSQL and serves the\nonline high-score lists, a JSON API, a health check and metrics. Runs as\nthe service hscore-server.service of the system user hscore.")
endif()

include(CPack)
