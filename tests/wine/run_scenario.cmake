# cmake -DWINE=.. -DWINESERVER=.. -DPREFIX=.. -DDLL=.. -DHOST=.. -DBITS=32|64
#       -DGLB_CFG_PATH=.. -DSCRATCH=dir -DSCENARIO=file.cmake
#       [-DOTHER_DLL=.. -DOTHER_HOST=..] -P run_scenario.cmake
#
# Runs one Wine scenario. The DLL and the host program are copied into
# SCRATCH/bin; the host runs with SCRATCH/run as its current folder. With
# OTHER_DLL and OTHER_HOST (the other machine's DLL and host, for a scenario
# that runs both in one 64-bit prefix) those are copied into SCRATCH/other,
# and hs_host(... OTHER ...) runs them. The scenario file calls the helpers
# below; the first failed check ends it.
#
# Variables for the scenario:
#   BIN, RUN       the scratch folders (Linux paths); OTHER_BIN
#   DRIVE_C        the prefix's drive C:
#   STORAGE        C:\ProgramData\Zenthari\HScoreDll in the prefix
#   GLB_CFG_PATH   the game-center key below HKEY_LOCAL_MACHINE
#   BITS           32 or 64: the DLL's machine
#   GAME_KEY_READ_WRITE, GAME_KEY_READ  the DLL's access masks of the
#                  game-center key (below)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/wine_env.cmake)

set(BIN ${SCRATCH}/bin)
set(RUN ${SCRATCH}/run)
set(DRIVE_C ${PREFIX}/drive_c)
set(STORAGE ${DRIVE_C}/ProgramData/Zenthari/HScoreDll)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${BIN} ${RUN})
file(COPY ${DLL} ${HOST} DESTINATION ${BIN})
get_filename_component(_hs_host_name ${HOST} NAME)
if(OTHER_DLL)
  set(OTHER_BIN ${SCRATCH}/other)
  file(MAKE_DIRECTORY ${OTHER_BIN})
  file(COPY ${OTHER_DLL} ${OTHER_HOST} DESTINATION ${OTHER_BIN})
endif()
set_property(GLOBAL PROPERTY HS_RUNS 0)

# hs_host(<var> [RELAY] [OTHER] STEPS step args...)
# Runs the host program once with the given steps (see host.c) and stores
# what it printed in <var>, one line per step, each ended by "\n", and what
# it wrote to its standard error in <var>_ERR (empty unless the library
# wrote there: WINEDEBUG is -all outside of RELAY runs). With
# RELAY the library's own calls of system functions, as Wine's relay trace
# shows them for the loading thread, go to <var>_RELAY. With OTHER the
# other machine's host runs, with its DLL (OTHER_BIN).
function(hs_host var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RELAY;OTHER" "" "STEPS")
  set(_bin ${BIN})
  if(arg_OTHER)
    set(_bin ${OTHER_BIN})
  endif()
  get_property(_n GLOBAL PROPERTY HS_RUNS)
  math(EXPR _n "${_n} + 1")
  set_property(GLOBAL PROPERTY HS_RUNS ${_n})
  set(_out ${SCRATCH}/run${_n}.out)
  set(_err ${SCRATCH}/run${_n}.err)
  if(arg_RELAY)
    set(ENV{WINEDEBUG} "+relay")
  endif()
  execute_process(COMMAND ${WINE} ${_bin}/${_hs_host_name} ${arg_STEPS}
                  WORKING_DIRECTORY ${RUN} OUTPUT_FILE ${_out} ERROR_FILE ${_err}
                  RESULT_VARIABLE _rc TIMEOUT 60)
  set(ENV{WINEDEBUG} "-all")
  file(READ ${_out} _text)
  string(REPLACE "\r" "" _text "${_text}")
  message(STATUS "run ${_n}: ${arg_STEPS}\n${_text}")
  if(NOT _rc EQUAL 0 OR NOT _text MATCHES "(^|\n)done\n$")
    file(READ ${_err} _errors LIMIT 4000)
    message(FATAL_ERROR "host run ${_n} failed (${_rc})\n${_errors}")
  endif()
  set(${var} "${_text}" PARENT_SCOPE)
  file(READ ${_err} _errors)
  string(REPLACE "\r" "" _errors "${_errors}")
  set(${var}_ERR "${_errors}" PARENT_SCOPE)
  if(arg_RELAY)
    # The loading thread is the one that runs the DLL's process attach.
    file(STRINGS ${_err} _attach REGEX "L\"HScoreDll.dll\",reason=PROCESS_ATTACH")
    list(GET _attach 0 _first)
    string(REGEX MATCH "^[0-9a-f]+" _thread "${_first}")
    file(STRINGS ${_err} _relay REGEX "^${_thread}:")
    list(JOIN _relay "\n" _relay)
    set(${var}_RELAY "${_relay}\n" PARENT_SCOPE)
  endif()
endfunction()

# hs_hosts_at_once(<var> COUNT n STEPS step args...)
# Runs n host programs at the same time with the given steps, in which "@"
# stands for the number of each (0 .. n-1), and stores what each printed in
# <var>_0 .. <var>_<n-1>.
function(hs_hosts_at_once var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COUNT" "STEPS")
  get_property(_n GLOBAL PROPERTY HS_RUNS)
  math(EXPR _n "${_n} + 1")
  set_property(GLOBAL PROPERTY HS_RUNS ${_n})
  math(EXPR _last "${arg_COUNT} - 1")
  set(_script "")
  foreach(_k RANGE ${_last})
    set(_words "")
    foreach(_step IN LISTS arg_STEPS)
      string(REPLACE "@" "${_k}" _step "${_step}")
      string(APPEND _words " '${_step}'")
    endforeach()
    string(APPEND _script "'${WINE}' '${BIN}/${_hs_host_name}'${_words} "
                          ">'${SCRATCH}/run${_n}-${_k}.out' 2>'${SCRATCH}/run${_n}-${_k}.err' &\n")
  endforeach()
  string(APPEND _script "wait\n")
  file(WRITE ${SCRATCH}/run${_n}.sh "${_script}")
  execute_process(COMMAND sh ${SCRATCH}/run${_n}.sh WORKING_DIRECTORY ${RUN} TIMEOUT 100)
  foreach(_k RANGE ${_last})
    file(READ ${SCRATCH}/run${_n}-${_k}.out _text)
    string(REPLACE "\r" "" _text "${_text}")
    message(STATUS "run ${_n}-${_k}: ${arg_STEPS}\n${_text}")
    if(NOT _text MATCHES "(^|\n)done\n$")
      file(READ ${SCRATCH}/run${_n}-${_k}.err _errors LIMIT 4000)
      message(FATAL_ERROR "host run ${_n}-${_k} failed\n${_errors}")
    endif()
    set(${var}_${_k} "${_text}" PARENT_SCOPE)
  endforeach()
endfunction()

# hs_expect_lines(<text> line...): each line is a whole line of <text>.
function(hs_expect_lines text)
  foreach(_line IN LISTS ARGN)
    string(FIND "\n${text}" "\n${_line}\n" _at)
    if(_at LESS 0)
      message(FATAL_ERROR "expected the line\n  ${_line}\nin\n${text}")
    endif()
  endforeach()
endfunction()

# hs_expect_no_lines(<text> line...): no line of <text> is one of these.
function(hs_expect_no_lines text)
  foreach(_line IN LISTS ARGN)
    string(FIND "\n${text}" "\n${_line}\n" _at)
    if(_at GREATER_EQUAL 0)
      message(FATAL_ERROR "unexpected line\n  ${_line}\nin\n${text}")
    endif()
  endforeach()
endfunction()

# hs_expect_match(<text> regex...) and hs_expect_no_match(<text> regex...).
function(hs_expect_match text)
  foreach(_re IN LISTS ARGN)
    if(NOT text MATCHES "${_re}")
      message(FATAL_ERROR "expected a match of\n  ${_re}\nin\n${text}")
    endif()
  endforeach()
endfunction()

# hs_expect_relay(<relay> regex...): hs_expect_match for a relay trace, each
# regex written as a 32-bit trace shows the calls: eight hex digits an
# argument or result. A 64-bit trace prints each from its 64-bit register,
# whose upper half a 32-bit value leaves as it was, so there an argument or
# result of eight digits may have more digits in front.
function(hs_expect_relay text)
  foreach(_re IN LISTS ARGN)
    if(BITS EQUAL 64)
      string(REGEX REPLACE "(^|[(,=])([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])([,)\\]|$)"
             "\\1[0-9a-f]*\\2\\3" _re "${_re}")
      string(REGEX REPLACE "(^|[(,=])([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])([,)\\]|$)"
             "\\1[0-9a-f]*\\2\\3" _re "${_re}")
    endif()
    hs_expect_match("${text}" "${_re}")
  endforeach()
endfunction()

# hs_relay_address(<var> <hex>): an address as the relay trace prints it
# among the arguments: lower case, without the leading zeros beyond eight
# digits that the trace's "module=" shows on 64-bit.
function(hs_relay_address var hex)
  string(TOLOWER "${hex}" _hex)
  string(REGEX REPLACE "^0+([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].*)$" "\\1" _hex "${_hex}")
  set(${var} "${_hex}" PARENT_SCOPE)
endfunction()

function(hs_expect_no_match text)
  foreach(_re IN LISTS ARGN)
    if(text MATCHES "${_re}")
      message(FATAL_ERROR "unexpected match of\n  ${_re}\n(${CMAKE_MATCH_0})")
    endif()
  endforeach()
endfunction()

# hs_split_attach(<var> <relay>): the relay trace of a run cut at the
# library's process attach: <var>_ATTACH holds the lines from the loader's
# call of the library's entry point with PROCESS_ATTACH to its return (the
# part that runs inside LoadLibrary, under the loader lock), <var>_AFTER the
# lines after that return (LoadLibrary has returned; the exports run).
function(hs_split_attach var relay)
  set(_call "Call PE DLL \\(proc=[0-9A-F]+,module=[0-9A-F]+ L\"HScoreDll\\.dll\",reason=PROCESS_ATTACH")
  set(_ret "Ret  PE DLL \\(proc=[0-9A-F]+,module=[0-9A-F]+ L\"HScoreDll\\.dll\",reason=PROCESS_ATTACH[^\n]*retval=1\n")
  if(NOT relay MATCHES "${_call}")
    message(FATAL_ERROR "no process attach of HScoreDll.dll in the relay trace")
  endif()
  string(FIND "${relay}" "${CMAKE_MATCH_0}" _start)
  string(SUBSTRING "${relay}" ${_start} -1 _rest)
  if(NOT _rest MATCHES "${_ret}")
    message(FATAL_ERROR "the process attach of HScoreDll.dll does not return 1 in the relay trace")
  endif()
  string(FIND "${_rest}" "${CMAKE_MATCH_0}" _end)
  string(LENGTH "${CMAKE_MATCH_0}" _length)
  math(EXPR _end "${_end} + ${_length}")
  string(SUBSTRING "${_rest}" 0 ${_end} _attach)
  string(SUBSTRING "${_rest}" ${_end} -1 _after)
  set(${var}_ATTACH "${_attach}" PARENT_SCOPE)
  set(${var}_AFTER "${_after}" PARENT_SCOPE)
endfunction()

# hs_count(<var> <text> <regex>): the number of matches of regex in text.
function(hs_count var text re)
  string(REGEX MATCHALL "${re}" _all "${text}")
  list(LENGTH _all _count)
  set(${var} ${_count} PARENT_SCOPE)
endfunction()

# hs_expect_exists(path...) and hs_expect_missing(path...).
function(hs_expect_exists)
  foreach(_path IN LISTS ARGN)
    if(NOT EXISTS ${_path})
      message(FATAL_ERROR "expected ${_path} to exist")
    endif()
  endforeach()
endfunction()

function(hs_expect_missing)
  foreach(_path IN LISTS ARGN)
    if(EXISTS ${_path})
      message(FATAL_ERROR "expected ${_path} not to exist")
    endif()
  endforeach()
endfunction()

# hs_read_u32(<var> <file> <offset>): the little-endian u32 at offset (an
# expression such as 60+108).
function(hs_read_u32 var file offset)
  math(EXPR offset "${offset}")
  file(READ ${file} _hex OFFSET ${offset} LIMIT 4 HEX)
  string(LENGTH "${_hex}" _len)
  if(NOT _len EQUAL 8)
    message(FATAL_ERROR "${file} has no 4 bytes at offset ${offset}")
  endif()
  string(SUBSTRING "${_hex}" 0 2 _b0)
  string(SUBSTRING "${_hex}" 2 2 _b1)
  string(SUBSTRING "${_hex}" 4 2 _b2)
  string(SUBSTRING "${_hex}" 6 2 _b3)
  math(EXPR _value "0x${_b3}${_b2}${_b1}${_b0}")
  set(${var} ${_value} PARENT_SCOPE)
endfunction()

# hs_clear_pages() removes every page file (kr_hscore.html in a user's
# temporary folder) from the prefix; hs_read_page(<var>) reads the one page
# file that the last step wrote, and removes it.
function(hs_clear_pages)
  file(GLOB_RECURSE _pages ${DRIVE_C}/users/*/kr_hscore.html)
  if(_pages)
    file(REMOVE ${_pages})
  endif()
endfunction()

function(hs_read_page var)
  file(GLOB_RECURSE _pages ${DRIVE_C}/users/*/kr_hscore.html)
  list(LENGTH _pages _count)
  if(NOT _count EQUAL 1)
    message(FATAL_ERROR "expected one page file, found: ${_pages}")
  endif()
  file(READ ${_pages} _page)
  file(REMOVE ${_pages})
  set(${var} "${_page}" PARENT_SCOPE)
endfunction()

# The access masks with which the DLL opens the game-center key, as the
# relay trace shows them: KEY_READ | KEY_WRITE, and KEY_READ when a writer
# is refused. The 64-bit DLL adds KEY_WOW64_32KEY: it opens the key in the
# 32-bit view, where the portal and the 32-bit DLL find it.
if(BITS EQUAL 64)
  set(GAME_KEY_READ_WRITE 0002021f)
  set(GAME_KEY_READ 00020219)
else()
  set(GAME_KEY_READ_WRITE 0002001f)
  set(GAME_KEY_READ 00020019)
endif()

# hs_settings(<var> line...): the text of a settings file for ini-dll and
# ini-cwd (lines joined by '|').
function(hs_settings var)
  list(JOIN ARGN "|" _text)
  set(${var} "${_text}" PARENT_SCOPE)
endfunction()

include(${SCENARIO})
message(STATUS "scenario passed")
