# Embeds the files of resources/ into the library.
#
# Files ending in ".in" are configured first (deployment values from the
# cache). Every resource except those listed in HSCORE_UNVERIFIED_RESOURCES
# gets a companion NAME.crc holding the library checksum of its final bytes.
# Windows embeds them as resources of type STG named in capitals; Linux
# compiles them into a table of byte arrays (platform/posix/embedded_resources.h).

set(HSCORE_UNVERIFIED_RESOURCES GlobalConfig.ini)
set(HSCORE_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${HSCORE_RESOURCE_DIR})

file(GLOB _hs_resource_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
set(_hs_files)        # final resource files, in the build tree
set(_hs_names)        # their resource names, in capitals
foreach(_in IN LISTS _hs_resource_inputs)
  get_filename_component(_name ${_in} NAME)
  if(_name MATCHES "\\.in$")
    string(REGEX REPLACE "\\.in$" "" _name ${_name})
    configure_file(${_in} ${HSCORE_RESOURCE_DIR}/${_name} @ONLY NEWLINE_STYLE UNIX)
    set(_final ${HSCORE_RESOURCE_DIR}/${_name})
  else()
    set(_final ${_in})
  endif()
  string(TOUPPER ${_name} _upper)
  list(APPEND _hs_files ${_final})
  list(APPEND _hs_names ${_upper})
  if(NOT _name IN_LIST HSCORE_UNVERIFIED_RESOURCES)
    set(_crc ${HSCORE_RESOURCE_DIR}/${_name}.crc)
    add_custom_command(OUTPUT ${_crc}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${_final} -DOUTPUT=${_crc}
              -P ${CMAKE_SOURCE_DIR}/cmake/WriteCompanion.cmake
      DEPENDS ${_final} ${CMAKE_SOURCE_DIR}/cmake/WriteCompanion.cmake
      COMMENT "Companion ${_name}.crc")
    list(APPEND _hs_files ${_crc})
    list(APPEND _hs_names ${_upper}.CRC)
  endif()
endforeach()

set(HSCORE_EMBEDDED_SOURCES)
set(HSCORE_RESOURCE_SCRIPT)
if(WIN32)
  set(_rc ${HSCORE_RESOURCE_DIR}/resources.rc)
  set(_rc_text "// Generated: the embedded files of resources/ and their companions.\n")
  foreach(_file _rname IN ZIP_LISTS _hs_files _hs_names)
    # The name stays unquoted: windres joins a quoted name to the file name
    # of the line before it.
    string(APPEND _rc_text "${_rname} STG \"${_file}\"\n")
  endforeach()
  file(GENERATE OUTPUT ${_rc} CONTENT "${_rc_text}")
  set(HSCORE_RESOURCE_SCRIPT ${_rc})
  set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS "${_hs_files}")
else()
  set(_cpp ${HSCORE_RESOURCE_DIR}/embedded_resources.cpp)
  # The lists reach the script as one argument each: their separators are
  # written as $<SEMICOLON>, which VERBATIM keeps from the shell.
  string(REPLACE ";" "$<SEMICOLON>" _hs_files_arg "${_hs_files}")
  string(REPLACE ";" "$<SEMICOLON>" _hs_names_arg "${_hs_names}")
  add_custom_command(OUTPUT ${_cpp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${_hs_files_arg}" "-DNAMES=${_hs_names_arg}" -DOUTPUT=${_cpp}
            -P ${CMAKE_SOURCE_DIR}/cmake/WriteResourceTable.cmake
    DEPENDS ${_hs_files} ${CMAKE_SOURCE_DIR}/cmake/WriteResourceTable.cmake
    COMMENT "Embedding resources"
    VERBATIM)
  set(HSCORE_EMBEDDED_SOURCES ${_cpp})
endif()
set(HSCORE_RESOURCE_FILES ${_hs_files})
