# The module-definition file of the Windows DLL: the exports by undecorated
# name with fixed ordinals, and nothing else.
#
# hs_defined_exports(<source dir> <out var>): the names of
# exports/export_names.cmake that some exports/*.cpp defines (the name
# followed by "("), each as "NAME@ORDINAL".
# hs_write_def_file(<source dir> <def file>): writes the .def file; CMake
# configures again when a file of exports/ changes.

function(hs_defined_exports source_dir out)
  include(${source_dir}/exports/export_names.cmake)
  file(GLOB _sources ${source_dir}/exports/*.cpp)
  set(_text "")
  foreach(_source IN LISTS _sources)
    file(READ ${_source} _content)
    string(APPEND _text "${_content}\n")
  endforeach()
  set(_defined)
  set(_ordinal 0)
  foreach(_name IN LISTS HSCORE_EXPORT_NAMES)
    math(EXPR _ordinal "${_ordinal} + 1")
    # The name must not continue (KRHScoreSend is not KRHScoreSendLookIsPresent).
    if(_text MATCHES "[^A-Za-z0-9_]${_name}[ \t]*\\(")
      list(APPEND _defined "${_name}@${_ordinal}")
    endif()
  endforeach()
  set(${out} ${_defined} PARENT_SCOPE)
endfunction()

function(hs_write_def_file source_dir def_file)
  hs_defined_exports(${source_dir} _defined)
  set(_def "LIBRARY HScoreDll.dll\nEXPORTS\n")
  foreach(_entry IN LISTS _defined)
    string(REPLACE "@" " @" _line "${_entry}")
    string(APPEND _def "  ${_line}\n")
  endforeach()
  # New files of exports/ already make CMake configure again (the source
  # glob); changes to the existing ones do through this list.
  file(GLOB _watched ${source_dir}/exports/*.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_watched})
  file(CONFIGURE OUTPUT ${def_file} CONTENT "${_def}")
  list(LENGTH _defined _count)
  message(STATUS "HScoreDll exports: ${_count} of 24")
endfunction()
