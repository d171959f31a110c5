# The Windows install, consumed as a game developer consumes it, under Wine
# (included by tests/wine/native_tests.cmake with the Windows tree's paths;
# the 64-bit tree's tests are named windows64.* and run in a 64-bit prefix):
#
#   windows.install          cmake --install of the Windows tree into a
#                            scratch prefix (fixture set-up)
#   windows.install_prefix   a Wine prefix of its own (fixture set-up; the
#                            demo's table must not reach the prefix of the
#                            Wine tests, whose demo road starts from none)
#   windows.consume_mingw    consume_windows.sh mingw: the demo game built
#                            with find_package(HScoreDll), run under Wine
#   windows.consume_msvc     consume_windows.sh msvc: a host linked by
#                            lld-link against HScoreDll.lib, by hand and
#                            through the CMake package with clang-cl, run
#                            under Wine
#   windows.install_stop     stops that prefix's wineserver (clean-up)
set(_hs_install_root ${CMAKE_BINARY_DIR}/install/${_hs_windows_tests})
set(_hs_install_prefix ${_hs_install_root}/prefix)
set(_hs_install_wine ${_hs_install_root}/wine)
set(_hs_install_wine_args -DWINE=${_hs_wine} -DWINEBOOT=${HSCORE_WINEBOOT}
                          -DWINESERVER=${HSCORE_WINESERVER} -DPREFIX=${_hs_install_wine}
                          -DWINEARCH=${_hs_wine_arch})

add_test(NAME ${_hs_windows_tests}.install
         COMMAND ${CMAKE_COMMAND} -DBUILD=${_hs_win_dir} -DPREFIX=${_hs_install_prefix}
                 -P ${CMAKE_CURRENT_LIST_DIR}/install_tree.cmake)
set_tests_properties(${_hs_windows_tests}.install PROPERTIES FIXTURES_SETUP ${_hs_windows_tests}_install
                     TIMEOUT 60)

add_test(NAME ${_hs_windows_tests}.install_prefix
         COMMAND ${CMAKE_COMMAND} ${_hs_install_wine_args}
                 -P ${CMAKE_SOURCE_DIR}/tests/wine/make_prefix.cmake)
set_tests_properties(${_hs_windows_tests}.install_prefix PROPERTIES
                     FIXTURES_SETUP ${_hs_windows_tests}_install_wine TIMEOUT 240)
add_test(NAME ${_hs_windows_tests}.install_stop
         COMMAND ${CMAKE_COMMAND} ${_hs_install_wine_args}
                 -P ${CMAKE_SOURCE_DIR}/tests/wine/stop_prefix.cmake)
set_tests_properties(${_hs_windows_tests}.install_stop PROPERTIES
                     FIXTURES_CLEANUP ${_hs_windows_tests}_install_wine)

find_program(HSCORE_INSTALL_BASH bash REQUIRED)
foreach(_way mingw msvc)
  add_test(NAME ${_hs_windows_tests}.consume_${_way}
           COMMAND ${HSCORE_INSTALL_BASH} ${CMAKE_CURRENT_LIST_DIR}/consume_windows.sh
                   ${_hs_install_prefix} ${_way} ${_hs_install_root}/${_way})
  set_tests_properties(${_hs_windows_tests}.consume_${_way} PROPERTIES
                       FIXTURES_REQUIRED "${_hs_windows_tests}_install;${_hs_windows_tests}_install_wine"
                       ENVIRONMENT "WINEPREFIX=${_hs_install_wine}" TIMEOUT 300 LABELS install)
endforeach()
