# Real-system tests of HScoreDll.dll under Wine, registered by the native
# Linux build when HSCORE_WINDOWS_BUILD_DIR names a built Windows tree.
#
#   wine.prefix          makes a fresh 32-bit Wine prefix (fixture set-up)
#   wine.<scenario>      one per scenarios/*.cmake: runs the host program
#                        (host.c) in the prefix and checks what it printed,
#                        what the library passed to the system (relay trace)
#                        and the files it left in the prefix
#   wine.stop            stops the prefix's wineserver (fixture clean-up)
#   windows.export_table the DLL's export and import tables (objdump)
#   windows.version_info the DLL's version resource, read under Wine
#
# The scenarios share the prefix and its desktop (cursor, foreground
# window, the game-center registry key), so they run one at a time.

set(_hs_win_dir ${HSCORE_WINDOWS_BUILD_DIR})
set(_hs_dll ${_hs_win_dir}/HScoreDll.dll)
set(_hs_host ${_hs_win_dir}/tests/wine/hscore_wine_host.exe)
set(_hs_def ${_hs_win_dir}/HScoreDll.def)

find_program(HSCORE_WINE wine)
find_program(HSCORE_WINEBOOT wineboot)
find_program(HSCORE_WINESERVER wineserver)
find_program(HSCORE_MINGW_OBJDUMP i686-w64-mingw32-objdump)

# The deployment value of the game-center key that the Windows build embedded.
load_cache(${_hs_win_dir} READ_WITH_PREFIX _hs_win_ HSCORE_GLB_CFG_PATH HSCORE_UPLOAD_SALT)
# Packets of the DLL are checked with the native hscore tool, which knows
# the native build's salt; compared here so that no salt reaches a command line.
if(_hs_win_HSCORE_UPLOAD_SALT STREQUAL HSCORE_UPLOAD_SALT)
  set(_hs_same_salt 1)
else()
  set(_hs_same_salt 0)
endif()

add_test(NAME windows.export_table
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${HSCORE_MINGW_OBJDUMP} -DDLL=${_hs_dll}
                 -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)

if(NOT HSCORE_WINE OR NOT HSCORE_WINEBOOT OR NOT HSCORE_WINESERVER)
  message(WARNING "wine not found: the Wine tests are not registered")
  return()
endif()

set(_hs_wine_root ${CMAKE_BINARY_DIR}/wine)
set(_hs_prefix ${_hs_wine_root}/prefix)
set(_hs_wine_args -DWINE=${HSCORE_WINE} -DWINEBOOT=${HSCORE_WINEBOOT}
                  -DWINESERVER=${HSCORE_WINESERVER} -DPREFIX=${_hs_prefix})

add_test(NAME wine.prefix
         COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -P ${CMAKE_CURRENT_LIST_DIR}/make_prefix.cmake)
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 240
                     RESOURCE_LOCK wine_prefix)

add_test(NAME wine.stop
         COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -P ${CMAKE_CURRENT_LIST_DIR}/stop_prefix.cmake)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine_prefix RESOURCE_LOCK wine_prefix)

# The version resource of the DLL, read back through the version API.
add_test(NAME windows.version_info
         COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -DDLL=${_hs_dll}
                 -DREADER=${_hs_win_dir}/tests/wine/hscore_version_reader.exe
                 -DVERSION=${PROJECT_VERSION} -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE
                 -DSCRATCH=${_hs_wine_root}/scratch/version_info
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_version_info.cmake)
set_tests_properties(windows.version_info PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 120
                     RESOURCE_LOCK wine_prefix)

# The scenarios are the tests themselves, not sources of a program: each
# file of scenarios/ is registered as wine.<its name>.
file(GLOB _hs_scenarios CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scenarios/*.cmake)
foreach(_scenario IN LISTS _hs_scenarios)
  get_filename_component(_name ${_scenario} NAME_WE)
  add_test(NAME wine.${_name}
           COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -DDLL=${_hs_dll} -DHOST=${_hs_host}
                   "-DGLB_CFG_PATH=${_hs_win_HSCORE_GLB_CFG_PATH}"
                   "-DHSCORE_TOOL=$<TARGET_FILE:hscore>"
                   "-DPLANTED_FILES=$<TARGET_FILE:planted_files>"
                   "-DUPLOAD_SALT_MATCHES=${_hs_same_salt}"
                   -DSCRATCH=${_hs_wine_root}/scratch/${_name} -DSCENARIO=${_scenario}
                   -P ${CMAKE_CURRENT_LIST_DIR}/run_scenario.cmake)
  set_tests_properties(wine.${_name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 120
                       RESOURCE_LOCK wine_prefix)
endforeach()

# The Windows install and its consumers (tests/install).
include(${CMAKE_SOURCE_DIR}/tests/install/windows_tests.cmake)
