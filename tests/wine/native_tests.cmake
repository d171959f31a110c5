# Real-system tests of HScoreDll.dll under Wine, registered by the native
# Linux build for each built Windows tree it is given: included once for the
# 32-bit tree (HSCORE_WINDOWS_BUILD_DIR) and once for the 64-bit tree
# (HSCORE_WINDOWS64_BUILD_DIR), with _hs_win_dir naming the tree and
# _hs_win_bits 32 or 64. The 64-bit tree's tests carry the suffix 64
# (wine64.<scenario>, windows64.export_table, ...) and run in a 64-bit
# prefix of their own under wine64.
#
#   wine.prefix          makes a fresh Wine prefix (fixture set-up)
#   wine.<scenario>      one per scenarios/*.cmake: runs the host program
#                        (host.c) in the prefix and checks what it printed,
#                        what the library passed to the system (relay trace)
#                        and the files it left in the prefix
#   wine.stop            stops the prefix's wineserver (fixture clean-up)
#   windows.export_table the DLL's export and import tables (objdump)
#   windows.version_info the DLL's version resource, read under Wine
#
# The scenarios share the prefix and its desktop (cursor, foreground
# window, the game-center registry key), so they run one at a time; the
# two prefixes are apart, so a 32-bit and a 64-bit scenario may run at once.

if(_hs_win_bits EQUAL 64)
  set(_hs_bits 64)
  set(_hs_wine_arch win64)
  set(_hs_mingw x86_64-w64-mingw32)
else()
  set(_hs_bits "")
  set(_hs_wine_arch win32)
  set(_hs_mingw i686-w64-mingw32)
endif()
set(_hs_wine_tests wine${_hs_bits})
set(_hs_windows_tests windows${_hs_bits})
set(_hs_dll ${_hs_win_dir}/HScoreDll.dll)
set(_hs_host ${_hs_win_dir}/tests/wine/hscore_wine_host.exe)
set(_hs_def ${_hs_win_dir}/HScoreDll.def)

find_program(HSCORE_WINE wine)
# The loader of 64-bit programs (Debian's wine64 keeps it out of PATH).
find_program(HSCORE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(HSCORE_WINE64 wine64)
find_program(HSCORE_WINEBOOT wineboot)
find_program(HSCORE_WINESERVER wineserver)
find_program(HSCORE_MINGW${_hs_bits}_OBJDUMP ${_hs_mingw}-objdump)
set(_hs_objdump ${HSCORE_MINGW${_hs_bits}_OBJDUMP})
if(_hs_bits)
  set(_hs_wine ${HSCORE_WINE64})
else()
  set(_hs_wine ${HSCORE_WINE})
endif()

# The deployment value of the game-center key that the Windows build embedded.
load_cache(${_hs_win_dir} READ_WITH_PREFIX _hs_win_ HSCORE_GLB_CFG_PATH HSCORE_UPLOAD_SALT)
# Packets of the DLL are checked with the native hscore tool, which knows
# the native build's salt; compared here so that no salt reaches a command line.
if(_hs_win_HSCORE_UPLOAD_SALT STREQUAL HSCORE_UPLOAD_SALT)
  set(_hs_same_salt 1)
else()
  set(_hs_same_salt 0)
endif()

add_test(NAME ${_hs_windows_tests}.export_table
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${_hs_objdump} -DDLL=${_hs_dll} -DBITS=${_hs_win_bits}
                 -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)

if(NOT _hs_wine OR NOT HSCORE_WINEBOOT OR NOT HSCORE_WINESERVER)
  message(WARNING "wine${_hs_bits} not found: the ${_hs_win_bits}-bit Wine tests are not registered")
  return()
endif()

set(_hs_wine_root ${CMAKE_BINARY_DIR}/${_hs_wine_tests})
set(_hs_prefix ${_hs_wine_root}/prefix)
set(_hs_wine_fixture ${_hs_wine_tests}_prefix)
set(_hs_wine_args -DWINE=${_hs_wine} -DWINEBOOT=${HSCORE_WINEBOOT}
                  -DWINESERVER=${HSCORE_WINESERVER} -DPREFIX=${_hs_prefix}
                  -DWINEARCH=${_hs_wine_arch})

add_test(NAME ${_hs_wine_tests}.prefix
         COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -P ${CMAKE_CURRENT_LIST_DIR}/make_prefix.cmake)
set_tests_properties(${_hs_wine_tests}.prefix PROPERTIES FIXTURES_SETUP ${_hs_wine_fixture}
                     TIMEOUT 240 RESOURCE_LOCK ${_hs_wine_fixture})

add_test(NAME ${_hs_wine_tests}.stop
         COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -P ${CMAKE_CURRENT_LIST_DIR}/stop_prefix.cmake)
set_tests_properties(${_hs_wine_tests}.stop PROPERTIES FIXTURES_CLEANUP ${_hs_wine_fixture}
                     RESOURCE_LOCK ${_hs_wine_fixture})

# The version resource of the DLL, read back through the version API.
add_test(NAME ${_hs_windows_tests}.version_info
         COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -DDLL=${_hs_dll}
                 -DREADER=${_hs_win_dir}/tests/wine/hscore_version_reader.exe
                 -DVERSION=${PROJECT_VERSION} -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE
                 -DSCRATCH=${_hs_wine_root}/scratch/version_info
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_version_info.cmake)
set_tests_properties(${_hs_windows_tests}.version_info PROPERTIES FIXTURES_REQUIRED ${_hs_wine_fixture}
                     TIMEOUT 120 RESOURCE_LOCK ${_hs_wine_fixture})

# The scenarios are the tests themselves, not sources of a program: each
# file of scenarios/ is registered as wine.<its name> (wine64.<its name>).
# With both trees, each file of between_bits/ runs the 32-bit DLL and the
# 64-bit one on one machine, in the 64-bit prefix, as wine64.<its name>.
file(GLOB _hs_scenarios CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/scenarios/*.cmake)
if(_hs_bits AND HSCORE_WINDOWS_BUILD_DIR)
  file(GLOB _hs_between CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/between_bits/*.cmake)
  list(APPEND _hs_scenarios ${_hs_between})
endif()
foreach(_scenario IN LISTS _hs_scenarios)
  get_filename_component(_name ${_scenario} NAME_WE)
  set(_other)
  if(_scenario MATCHES "/between_bits/")
    set(_other -DOTHER_DLL=${HSCORE_WINDOWS_BUILD_DIR}/HScoreDll.dll
               -DOTHER_HOST=${HSCORE_WINDOWS_BUILD_DIR}/tests/wine/hscore_wine_host.exe)
  endif()
  add_test(NAME ${_hs_wine_tests}.${_name}
           COMMAND ${CMAKE_COMMAND} ${_hs_wine_args} -DDLL=${_hs_dll} -DHOST=${_hs_host}
                   -DBITS=${_hs_win_bits} ${_other}
                   "-DGLB_CFG_PATH=${_hs_win_HSCORE_GLB_CFG_PATH}"
                   "-DHSCORE_TOOL=$<TARGET_FILE:hscore>"
                   "-DPLANTED_FILES=$<TARGET_FILE:planted_files>"
                   "-DUPLOAD_SALT_MATCHES=${_hs_same_salt}"
                   -DSCRATCH=${_hs_wine_root}/scratch/${_name} -DSCENARIO=${_scenario}
                   -P ${CMAKE_CURRENT_LIST_DIR}/run_scenario.cmake)
  set_tests_properties(${_hs_wine_tests}.${_name} PROPERTIES FIXTURES_REQUIRED ${_hs_wine_fixture}
                       TIMEOUT 120 RESOURCE_LOCK ${_hs_wine_fixture})
endforeach()

# The Windows install and its consumers (tests/install).
include(${CMAKE_SOURCE_DIR}/tests/install/windows_tests.cmake)
