# The one version of the library is the project's (project(... VERSION) in
# the root CMakeLists.txt). The public header states it too, as
# HSCOREDLL_VERSION_MAJOR/MINOR/PATCH, so that a game can test it at compile
# time: the configure step stops when the header says anything else.
#
# hs_check_header_version(<header> <major.minor.patch>): a fatal error
# unless the header defines the three macros to these numbers. As a script,
#   cmake -DHEADER=<header> -DVERSION=<major.minor.patch> -P HeaderVersion.cmake
# makes the same check.

function(hs_check_header_version header version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "the version \"${version}\" is not major.minor.patch")
  endif()
  set(_expected_MAJOR ${CMAKE_MATCH_1})
  set(_expected_MINOR ${CMAKE_MATCH_2})
  set(_expected_PATCH ${CMAKE_MATCH_3})
  file(STRINGS ${header} _lines REGEX "^#define HSCOREDLL_VERSION_(MAJOR|MINOR|PATCH)[ \t]")
  foreach(_part MAJOR MINOR PATCH)
    set(_values)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^#define HSCOREDLL_VERSION_${_part}[ \t]+([0-9]+)[ \t]*$")
        list(APPEND _values ${CMAKE_MATCH_1})
      elseif(_line MATCHES "^#define HSCOREDLL_VERSION_${_part}[ \t]")
        list(APPEND _values "(not a number)")
      endif()
    endforeach()
    if(NOT "${_values}" STREQUAL "${_expected_${_part}}")
      message(FATAL_ERROR "${header}: HSCOREDLL_VERSION_${_part} is \"${_values}\", but the "
                          "project's version is ${version}: make them agree")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  hs_check_header_version("${HEADER}" "${VERSION}")
else()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/HScoreDll.h)
  hs_check_header_version(${CMAKE_SOURCE_DIR}/include/HScoreDll.h ${PROJECT_VERSION})
endif()
