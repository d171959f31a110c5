# cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL=HScoreDll.dll -DBITS=32 -DSOURCE_DIR=..
#       -P check_exports.cmake
#
# Checks the tables of the built DLL (BITS 32 or 64, with the objdump of
# that mingw-w64):
# - it is a DLL of that size (PE32 for 32 bits, PE32+ for 64);
# - it exports exactly the names of the list exports/HScoreDll.def, by name,
#   each with its ordinal there (1 to 24 in alphabetical order), and no
#   other symbol;
# - it imports only from system DLLs (zlib, libgcc and libstdc++ are linked
#   in statically).
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/ExportList.cmake)
hs_read_export_list(${SOURCE_DIR}/exports/HScoreDll.def _expected _linux_only)

set(_names)
set(_ordinals)
foreach(_entry IN LISTS _expected)
  string(REGEX MATCH "^([^@]+)@([0-9]+)$" _ "${_entry}")
  list(APPEND _names ${CMAKE_MATCH_1})
  list(APPEND _ordinals ${CMAKE_MATCH_2})
endforeach()
set(_sorted ${_names})
list(SORT _sorted)
list(LENGTH _names _count)
set(_in_order)
foreach(_i RANGE 1 ${_count})
  list(APPEND _in_order ${_i})
endforeach()
if(NOT _count EQUAL 24 OR NOT _sorted STREQUAL _names OR NOT _ordinals STREQUAL _in_order)
  message(FATAL_ERROR "exports/HScoreDll.def must list the 24 names in alphabetical order, "
                      "with the ordinals 1 to 24")
endif()

if(NOT EXISTS ${DLL})
  message(FATAL_ERROR "${DLL} is missing: build the Windows tree first")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

if(BITS EQUAL 64)
  set(_format "pei-x86-64")
  set(_magic "PE32\\+")
else()
  set(_format "pei-i386")
  set(_magic "PE32")
endif()
if(NOT _dump MATCHES "file format ${_format}\n" OR NOT _dump MATCHES "\nMagic[ \t]+[0-9a-f]+[ \t]+\\(${_magic}\\)")
  message(FATAL_ERROR "${DLL} is not a ${BITS}-bit DLL (${_format})")
endif()
message(STATUS "a ${BITS}-bit DLL (${_format})")

# Exports: "Ordinal Base N", then the "[Ordinal/Name Pointer] Table" rows
# "[ index] name", where ordinal = index + base.
if(NOT _dump MATCHES "Ordinal Base[ \t]+([0-9]+)")
  message(FATAL_ERROR "${DLL} has no export table")
endif()
set(_base ${CMAKE_MATCH_1})
string(FIND "${_dump}" "[Ordinal/Name Pointer] Table" _at)
string(SUBSTRING "${_dump}" ${_at} -1 _names)
string(FIND "${_names}" "\n\n" _end)
string(SUBSTRING "${_names}" 0 ${_end} _names)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" _rows "${_names}")
set(_exported)
foreach(_row IN LISTS _rows)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${_row}")
  math(EXPR _ordinal "${CMAKE_MATCH_1} + ${_base}")
  list(APPEND _exported "${CMAKE_MATCH_2}@${_ordinal}")
endforeach()
list(SORT _exported)

list(SORT _expected)
message(STATUS "exported: ${_exported}")
if(NOT _exported STREQUAL _expected)
  message(FATAL_ERROR "export table of ${DLL}\n  is:       ${_exported}\n  expected: ${_expected}\n"
                      "(a stale DLL? rebuild the Windows tree)")
endif()
message(STATUS "the ${_count} exports of the list exported with their ordinals")

# Imports: only DLLs of the system.
set(_system_dlls kernel32.dll user32.dll advapi32.dll shell32.dll shlwapi.dll rpcrt4.dll
                 msvcrt.dll ole32.dll gdi32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_dump}")
foreach(_import IN LISTS _imports)
  string(REGEX REPLACE "DLL Name: " "" _dll "${_import}")
  string(STRIP "${_dll}" _dll)
  string(TOLOWER "${_dll}" _lower)
  if(NOT _lower IN_LIST _system_dlls)
    message(FATAL_ERROR "${DLL} imports ${_dll}, which is not a system DLL")
  endif()
  message(STATUS "imports ${_dll}")
endforeach()
