# The exports of the library, read from their one list, exports/HScoreDll.def:
# lines "  NAME @ORDINAL" after EXPORTS, and "; linux-only NAME" lines for the
# names only the Linux library exports.
#
# hs_read_export_list(<def file> <entries var> <linux-only var>): the
# entries as "NAME@ORDINAL" in the file's order, and the Linux-only names.
# hs_write_version_script(<def file> <map file> <version node>): writes the
# Linux linker's version script: every name of the list global in the named
# version node (symbol versions NAME@@<node>), everything else local.

function(hs_read_export_list def_file entries_var linux_var)
  file(STRINGS ${def_file} _lines)
  set(_entries)
  set(_linux)
  set(_in_exports FALSE)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^; linux-only ([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
      list(APPEND _linux ${CMAKE_MATCH_1})
    elseif(_line MATCHES "^[ \t]*(;|$)")
      # a comment or an empty line
    elseif(_line MATCHES "^EXPORTS[ \t]*$")
      set(_in_exports TRUE)
    elseif(_in_exports AND _line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([1-9][0-9]*)[ \t]*$")
      list(APPEND _entries "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
    elseif(_in_exports OR NOT _line MATCHES "^LIBRARY ")
      message(FATAL_ERROR "${def_file}: a line that is no export \"  NAME @ORDINAL\": ${_line}")
    endif()
  endforeach()
  if(NOT _entries)
    message(FATAL_ERROR "${def_file} lists no exports")
  endif()
  set(${entries_var} ${_entries} PARENT_SCOPE)
  set(${linux_var} ${_linux} PARENT_SCOPE)
endfunction()

function(hs_write_version_script def_file map_file node)
  hs_read_export_list(${def_file} _entries _linux)
  set(_map "/* Written by the build from ${def_file}:\n   the Linux library exports these names, in version ${node}, and nothing else. */\n${node} {\n  global:\n")
  foreach(_entry IN LISTS _entries)
    string(REGEX REPLACE "@.*" "" _name "${_entry}")
    string(APPEND _map "    ${_name};\n")
  endforeach()
  foreach(_name IN LISTS _linux)
    string(APPEND _map "    ${_name};\n")
  endforeach()
  string(APPEND _map "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT ${map_file} CONTENT "${_map}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
endfunction()
