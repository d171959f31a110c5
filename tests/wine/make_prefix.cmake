# cmake -DWINE=.. -DWINEBOOT=.. -DWINESERVER=.. -DPREFIX=dir [-DWINEARCH=win64]
#       -P make_prefix.cmake
# Makes a fresh Wine prefix for the Wine tests (32-bit unless WINEARCH says
# win64):
# - the environment of wine_env.cmake;
# - the null graphics driver, so that windows and dialog boxes work without
#   an X server;
# - relay traces (WINEDEBUG=+relay) limited to the calls that HScoreDll.dll
#   makes, so that a scenario sees exactly what the library passed to the
#   system.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/wine_env.cmake)

execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
file(REMOVE_RECURSE ${PREFIX})
get_filename_component(_parent ${PREFIX} DIRECTORY)
file(MAKE_DIRECTORY ${_parent})

function(hs_prefix_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out
                  TIMEOUT 180)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_rc}):\n${_out}")
  endif()
endfunction()

hs_prefix_step(${WINEBOOT} -i)
hs_prefix_step(${WINE} reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f)
hs_prefix_step(${WINE} reg add "HKCU\\Software\\Wine\\Debug" /v RelayFromInclude /d hscoredll /f)
# An exclusion list would take precedence over the inclusion list.
hs_prefix_step(${WINE} reg delete "HKCU\\Software\\Wine\\Debug" /v RelayFromExclude /f)
hs_prefix_step(${WINESERVER} -w)
message(STATUS "Wine prefix ready: ${PREFIX}")
