# cmake -DCONFIG=<tree>/CPackConfig.cmake -DOUT=<folder> -P make_packages.cmake
# Makes every package of a built tree with cpack into a fresh OUT (emptied
# first), as a release is made, and prints the files it made.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${CONFIG}" OR NOT OUT MATCHES "^/.+/.+")
  message(FATAL_ERROR "usage: cmake -DCONFIG=<tree>/CPackConfig.cmake -DOUT=<absolute folder> -P make_packages.cmake")
endif()
get_filename_component(_cpack_dir ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${_cpack_dir} REQUIRED)
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUT}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
message(STATUS "${_out}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cpack --config ${CONFIG} failed (${_rc})")
endif()
file(GLOB _made LIST_DIRECTORIES false ${OUT}/*)
foreach(_file IN LISTS _made)
  file(SIZE ${_file} _size)
  message(STATUS "made ${_file} (${_size} bytes)")
endforeach()
