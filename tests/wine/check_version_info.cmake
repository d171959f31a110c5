# cmake -DWINE=.. -DPREFIX=.. -DREADER=hscore_version_reader.exe -DDLL=HScoreDll.dll
#       -DVERSION=x.y.z -DLICENSE=LICENSE -DSCRATCH=dir -P check_version_info.cmake
#
# Reads the version resource back from the built DLL under Wine, through the
# system's version API, and checks it against the project's version and the
# copyright line of LICENSE: the fixed file and product versions x,y,z,0,
# the file type of a DLL, and the strings of the block that the translation
# names.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/wine_env.cmake)

if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must be MAJOR.MINOR.PATCH, not '${VERSION}'")
endif()
set(_commas "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
file(STRINGS ${LICENSE} _copyright REGEX "^Copyright " LIMIT_COUNT 1)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(COPY ${DLL} ${READER} DESTINATION ${SCRATCH})
get_filename_component(_reader ${READER} NAME)
get_filename_component(_dll ${DLL} NAME)
execute_process(COMMAND ${WINE} ${_reader} ${_dll} WORKING_DIRECTORY ${SCRATCH}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc TIMEOUT 60)
string(REPLACE "\r" "" _out "${_out}")
message(STATUS "version resource of ${_dll}:\n${_out}")
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "(^|\n)done\n$")
  message(FATAL_ERROR "the version reader failed (${_rc})\n${_err}")
endif()

set(_expected
    "FILEVERSION=${_commas}"
    "PRODUCTVERSION=${_commas}"
    "FILETYPE=2"
    "Translation=040904b0"
    "FileVersion=${VERSION}"
    "ProductVersion=${VERSION}"
    "ProductName=HScoreDll"
    "InternalName=HScoreDll"
    "OriginalFilename=HScoreDll.dll"
    "LegalCopyright=${_copyright}")
foreach(_line IN LISTS _expected)
  string(FIND "\n${_out}" "\n${_line}\n" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "expected the line\n  ${_line}\nin the version resource (a stale DLL? rebuild the Windows tree)")
  endif()
endforeach()
foreach(_name CompanyName FileDescription)
  if(NOT _out MATCHES "(^|\n)${_name}=[^\n]+")
    message(FATAL_ERROR "the version resource has no ${_name}")
  endif()
endforeach()
