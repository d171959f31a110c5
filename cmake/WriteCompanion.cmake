# cmake -DINPUT=file -DOUTPUT=file.crc -P WriteCompanion.cmake
# Writes the 4-byte little-endian checksum companion of INPUT.
include(${CMAKE_CURRENT_LIST_DIR}/Checksum.cmake)
file(READ ${INPUT} _hex HEX)
hs_checksum("${_hex}" _h)
# file(WRITE) cannot write a zero byte, so coreutils' printf writes the four
# bytes from octal escapes.
set(_escapes)
foreach(_shift 0 8 16 24)
  math(EXPR _b "(${_h} >> ${_shift}) & 0xFF")
  math(EXPR _o2 "${_b} / 64")
  math(EXPR _o1 "(${_b} / 8) % 8")
  math(EXPR _o0 "${_b} % 8")
  string(APPEND _escapes "\\${_o2}${_o1}${_o0}")
endforeach()
execute_process(COMMAND printf "${_escapes}" OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUTPUT}")
endif()
