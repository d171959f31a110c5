# cmake -DBUILD=<built tree> -DPREFIX=<folder> -P install_tree.cmake
# Installs the built tree into a fresh PREFIX (emptied first), as
# `cmake --install BUILD --prefix PREFIX` does, and prints what it installed.
cmake_minimum_required(VERSION 3.25)
if(NOT IS_DIRECTORY "${BUILD}" OR NOT PREFIX MATCHES "^/.+/.+")
  message(FATAL_ERROR "usage: cmake -DBUILD=<built tree> -DPREFIX=<absolute folder> -P install_tree.cmake")
endif()
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message(STATUS "${_out}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${PREFIX} failed (${_rc})")
endif()
