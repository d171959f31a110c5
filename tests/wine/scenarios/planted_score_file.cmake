# A score file another user planted: 8 MiB for 10 modes x 3 ranks whose 30
# offsets all name one valid image of 8 MiB (made by planted_files craft
# from a file the DLL wrote). KRHScoreInit must refuse it, the peak memory
# of the game may grow by at most four times the file's size over a start
# without it, and the next result is ranked and saved as usual.
hs_settings(ini "GName=WinePlanted" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
hs_host(base STEPS ini-dll "${ini}" load init 3 10 base
                   new3 planted 3 0 score-set 40 end-ok)
hs_expect_lines("${base}" "end-ok 0")
set(score ${STORAGE}/WinePlanted/HScoreDll.sav)
file(RENAME ${score} ${SCRATCH}/base.sav)

# One process's peak memory (KiB) in <var> and its output in <out>.
function(hs_peak var out)
  execute_process(COMMAND ${PLANTED_FILES} peak ${WINE} ${BIN}/${_hs_host_name} ${ARGN}
                  WORKING_DIRECTORY ${RUN} OUTPUT_VARIABLE _text RESULT_VARIABLE _rc TIMEOUT 60)
  string(REPLACE "\r" "" _text "${_text}")
  message(STATUS "${ARGN}\n${_text}")
  if(NOT _rc EQUAL 0 OR NOT _text MATCHES "peak-kib ([0-9]+)")
    message(FATAL_ERROR "the host failed (${_rc})")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

set(steps load init 3 10 fresh val-get 0 0 new3 after 3 0 score-set 7 end-ok)
hs_peak(without without_out ${steps})
file(REMOVE ${score})
execute_process(COMMAND ${PLANTED_FILES} craft ${SCRATCH}/base.sav ${score} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the crafted file could not be made")
endif()
file(SIZE ${score} planted_size)
hs_peak(with with_out ${steps})
# Refused: the slot of the base file's 40 is empty, and 7 ranks first.
hs_expect_lines("${with_out}" "val-get 0" "end-ok 0")
math(EXPR growth "${with} - ${without}")
math(EXPR bound "4 * ${planted_size} / 1024")
message(STATUS "planted file ${planted_size} bytes: peak ${with} KiB, without it ${without} KiB")
if(growth GREATER bound)
  message(FATAL_ERROR "the planted file cost ${growth} KiB, more than ${bound} KiB")
endif()
file(SIZE ${score} saved_size)
if(saved_size GREATER 100000)
  message(FATAL_ERROR "the next save wrote ${saved_size} bytes")
endif()
