# A machine-wide storage folder whose score file this user cannot replace
# (read-only, as another account's file is there): the per-user
# application-data folder serves instead, the results ranked there are
# kept, and the other file stays as it was.
hs_settings(ini "GName=WineFallback" "HScoreUrl=/a" "HScorePostUrl=/b")
set(machine ${STORAGE}/WineFallback)
file(REMOVE_RECURSE ${machine})
file(GLOB user_folders ${DRIVE_C}/users/*/AppData/Roaming/Zenthari/HScoreDll/WineFallback)
if(user_folders)
  file(REMOVE_RECURSE ${user_folders})
endif()

hs_host(first STEPS ini-dll "${ini}" load init 3 1 Nobody new3 a 3 0 score-set 500 end-ok finit)
hs_expect_lines("${first}" "finit 1")
hs_expect_exists(${machine}/HScoreDll.sav)
file(CHMOD ${machine}/HScoreDll.sav PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
file(READ ${machine}/HScoreDll.sav before HEX)

hs_host(second RELAY STEPS load init 3 1 Nobody new3 b 3 0 score-set 300 end-ok finit)
hs_expect_lines("${second}" "finit 1")
hs_expect_relay("${second_RELAY}"
  [=[Call shell32\.SHGetSpecialFolderPathA\(00000000,[0-9a-f]+,00000023,00000001\)]=]
  [=[Call shell32\.SHGetSpecialFolderPathA\(00000000,[0-9a-f]+,0000001a,00000001\)]=])
file(GLOB user_files ${DRIVE_C}/users/*/AppData/Roaming/Zenthari/HScoreDll/WineFallback/HScoreDll.sav)
list(LENGTH user_files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one score file in the per-user folder, found: ${user_files}")
endif()
file(READ ${machine}/HScoreDll.sav after HEX)
if(NOT after STREQUAL before)
  message(FATAL_ERROR "the read-only score file changed")
endif()

hs_host(third STEPS load init 3 1 Nobody val-get 0 0)
hs_expect_lines("${third}" "val-get 300")
file(CHMOD ${machine}/HScoreDll.sav PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
