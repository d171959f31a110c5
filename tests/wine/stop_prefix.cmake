# cmake -DWINESERVER=.. -DPREFIX=dir -P stop_prefix.cmake
# Stops the wineserver of the test prefix and what runs in it; nothing to do
# when it has already exited.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/wine_env.cmake)
execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET TIMEOUT 30)
