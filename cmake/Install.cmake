# What `cmake --install` puts where, in the folders of GNUInstallDirs, by
# component:
#   library      the shared library (libHScoreDll.so.1.0.0 and its SONAME
#                link libHScoreDll.so.1; HScoreDll.dll on Windows), the page
#                images and the notices (licence, changelog, README)
#   development  the header, the link libHScoreDll.so (the import libraries,
#                the .def and the mingw-w64 toolchain file on Windows), the
#                CMake package (HScoreDll::HScoreDll),
#                HScoreDll.pc and the tool hscore with its manual page
#                hscore(1)
#   server       the score server hscore-server and hscore-server(8)
# Included at the end of the root CMakeLists.txt, when every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Where the page images go, with the library: beside the DLL on Windows,
# where the pages look for them; in the data folder on Linux, from where a
# game copies them beside the library it ships (hscore_ship) and where the
# library installed system-wide finds them.
if(WIN32)
  set(HSCORE_INSTALL_IMAGESDIR ${CMAKE_INSTALL_BINDIR}/KRHSImages)
else()
  set(HSCORE_INSTALL_IMAGESDIR ${CMAKE_INSTALL_DATADIR}/HScoreDll/KRHSImages)
endif()
set(HSCORE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/HScoreDll)

install(TARGETS HScoreDll EXPORT HScoreDllTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/include/HScoreDll.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
get_filename_component(_hs_images_parent ${HSCORE_INSTALL_IMAGESDIR} DIRECTORY)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/KRHSImages
        DESTINATION ${_hs_images_parent} COMPONENT library)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT library)

if(WIN32)
  # The Windows parts: the import libraries and the list of the exports.
  # libHScoreDll.dll.a (mingw's, ARCHIVE above) and HScoreDll.lib for
  # MSVC-style linkers (cmake/MsvcImportLibrary.cmake), with the .def that
  # makes either, for those who write their own.
  install(FILES ${HSCORE_MSVC_IMPORT_LIBRARY} ${CMAKE_SOURCE_DIR}/exports/HScoreDll.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  # The CMake package gives MSVC and clang-cl builds HScoreDll.lib. Beside
  # it, the mingw-w64 toolchain file of the DLL's machine, with which a game
  # is cross-built against this install (README.md).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_hs_toolchain ${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake)
  else()
    set(_hs_toolchain ${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/HScoreDllMsvcImportLibrary.cmake ${_hs_toolchain}
          DESTINATION ${HSCORE_INSTALL_CMAKEDIR} COMPONENT development)
else()
  install(TARGETS hscore EXPORT HScoreDllTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development)
  install(TARGETS hscore-server
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  # The manual pages of docs/man, compressed when they change: hscore(1)
  # with the tool, hscore-server(8) with the server.
  set(_hs_man_pages)
  foreach(_hs_man hscore.1:development hscore-server.8:server)
    string(REPLACE ":" ";" _hs_man "${_hs_man}")
    list(GET _hs_man 0 _hs_man_page)
    list(GET _hs_man 1 _hs_man_component)
    string(REGEX REPLACE ".*\\." "" _hs_man_section "${_hs_man_page}")
    set(_hs_man_gz ${CMAKE_BINARY_DIR}/man/${_hs_man_page}.gz)
    add_custom_command(OUTPUT ${_hs_man_gz}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/docs/man/${_hs_man_page} -DOUTPUT=${_hs_man_gz}
              -P ${CMAKE_SOURCE_DIR}/cmake/GzipFile.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${_hs_man_page} ${CMAKE_SOURCE_DIR}/cmake/GzipFile.cmake
      COMMENT "Manual page ${_hs_man_page}")
    list(APPEND _hs_man_pages ${_hs_man_gz})
    install(FILES ${_hs_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_hs_man_section}
            COMPONENT ${_hs_man_component})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${_hs_man_pages})
endif()

# The CMake package: find_package(HScoreDll 1) gives the target
# HScoreDll::HScoreDll (and HScoreDll::hscore where the tool is built) and
# HScoreDll_IMAGES_DIR; a request for another major version is refused.
install(EXPORT HScoreDllTargets NAMESPACE HScoreDll::
        DESTINATION ${HSCORE_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/HScoreDllConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/HScoreDllConfig.cmake
  INSTALL_DESTINATION ${HSCORE_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR HSCORE_INSTALL_IMAGESDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/HScoreDllConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/HScoreDllConfig.cmake
              ${CMAKE_BINARY_DIR}/package/HScoreDllConfigVersion.cmake
        DESTINATION ${HSCORE_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: HScoreDll.pc, relocatable (its prefix is found from its own
# folder, ${pcfiledir}).
set(_hs_pc_prefix "\${pcfiledir}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(_hs_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  string(REPLACE "/" ";" _hs_pc_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(_hs_pc_part IN LISTS _hs_pc_parts)
    string(APPEND _hs_pc_prefix "/..")
  endforeach()
endif()
set(HSCORE_PC_PREFIX ${_hs_pc_prefix})
foreach(_hs_pc_dir LIBDIR INCLUDEDIR IMAGESDIR)
  if(_hs_pc_dir STREQUAL "IMAGESDIR")
    set(_hs_pc_path ${HSCORE_INSTALL_IMAGESDIR})
  else()
    set(_hs_pc_path ${CMAKE_INSTALL_${_hs_pc_dir}})
  endif()
  if(IS_ABSOLUTE "${_hs_pc_path}")
    set(HSCORE_PC_${_hs_pc_dir} "${_hs_pc_path}")
  else()
    set(HSCORE_PC_${_hs_pc_dir} "\${prefix}/${_hs_pc_path}")
  endif()
endforeach()
# Linux: the link flag of a game that ships the library beside its program.
if(WIN32)
  set(HSCORE_PC_SHIP "")
else()
  set(HSCORE_PC_SHIP [=[
# A game that ships in one folder (its program, beside it the library under
# its SONAME libHScoreDll.so.1 and KRHSImages) links with this run path, so
# that the program finds the library beside itself wherever the folder is:
#   cc -o game game.c $(pkg-config --cflags --libs HScoreDll) $(pkg-config --variable=shipldflags HScoreDll)
# (in a Makefile, -Wl,-rpath,'$$ORIGIN').
shipldflags=-Wl,-rpath,$ORIGIN
]=])
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/HScoreDll.pc.in ${CMAKE_BINARY_DIR}/package/HScoreDll.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/HScoreDll.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
