# The version resource of HScoreDll.dll (exports/HScoreDll.rc.in): file and
# product version from the project's version, the copyright line from
# LICENSE. Included by the Windows build after the HScoreDll target.
set(HSCORE_RC_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
if(HSCORE_RC_VERSION_PATCH STREQUAL "")
  set(HSCORE_RC_VERSION_PATCH 0)
endif()
set(HSCORE_RC_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${HSCORE_RC_VERSION_PATCH}")
set(HSCORE_RC_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${HSCORE_RC_VERSION_PATCH},0")

file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE HSCORE_RC_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT HSCORE_RC_COPYRIGHT OR HSCORE_RC_COPYRIGHT MATCHES "[\"\\]")
  message(FATAL_ERROR "LICENSE must begin with one \"Copyright ...\" line without quotes or backslashes")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

configure_file(${CMAKE_SOURCE_DIR}/exports/HScoreDll.rc.in ${CMAKE_BINARY_DIR}/HScoreDll.rc
               @ONLY NEWLINE_STYLE UNIX)
target_sources(HScoreDll PRIVATE ${CMAKE_BINARY_DIR}/HScoreDll.rc)
