# A 32-bit and a 64-bit game of one name on one 64-bit machine keep one
# score file and one set of saved games: what either DLL writes, the other
# reads, and writes back byte for byte as it read it (the files have one
# format on both). Both read the portal's game-center key in one place, the
# 32-bit view. Runs in the 64-bit prefix: the 64-bit host and DLL in BIN,
# the 32-bit ones in OTHER_BIN.
hs_settings(ini "GName=WineBetweenBits" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post" "HScoreVer=3")
set(file ${STORAGE}/WineBetweenBits/HScoreDll.sav)
set(saved ${STORAGE}/WineBetweenBits/HScoreDll_half.sav)
file(REMOVE_RECURSE ${STORAGE}/WineBetweenBits)

# The 32-bit game: two ranked results, one named, a game saved halfway.
hs_host(first OTHER STEPS ini-dll "${ini}" game-key "${GLB_CFG_PATH}" DMark dm-between-bits
                          load init 3 2 Nobody
                          new3 g1 3 1 score-set 500 end-ok name-set 0 Thirty 1
                          new3 g2 3 0 score-set 70 end-ok
                          new3 g3 4 1 score-add 250 lifes-add -1 lvl 3 save half finit)
hs_expect_lines("${first}" "end-ok 0" "name-set 1" "save 1" "finit 1")
hs_expect_exists(${file} ${saved})
file(READ ${file} written_32 HEX)
file(READ ${saved} saved_32 HEX)

# The 64-bit game reads the table and the saved game, and writes the table
# back unchanged: the same bytes.
hs_host(second STEPS ini-dll "${ini}" load init 3 2 Nobody table
                     load-game 0 half score-get lifes-get finit)
string(REGEX MATCH "\nslot 0 0 \\[([^]\n]+)\\] 70\n" _ "\n${second}")
set(user "${CMAKE_MATCH_1}")
hs_expect_lines("${second}"
  "table 2 x 3"
  "slot 0 0 [${user}] 70"
  "slot 1 0 [Thirty] 500"
  "slot 1 1 [Nobody] 0"
  "load-game 1" "score-get 250" "lifes-get 3"
  "finit 1")
if(user STREQUAL "")
  message(FATAL_ERROR "the 64-bit DLL does not read the 32-bit DLL's table\n${second}")
endif()
file(READ ${file} rewritten_64 HEX)
if(NOT rewritten_64 STREQUAL written_32)
  message(FATAL_ERROR "the 64-bit DLL wrote back another score file than it read")
endif()

# The 64-bit game plays on: the resumed game ranks second in mode 1, and it
# saves the game again; the 32-bit game reads both, and its rewrite of the
# table is the 64-bit DLL's bytes.
hs_host(third STEPS load init 3 2 Nobody load-game 0 half score-add 5 end-ok name-set 1 Sixtyfour 1
                    new3 g4 3 0 score-set 9 save half finit)
hs_expect_lines("${third}" "load-game 1" "end-ok 1" "name-set 1" "save 1" "finit 1")
file(READ ${file} written_64 HEX)
hs_host(fourth OTHER STEPS load init 3 2 Nobody table load-game 0 half score-get lifes-get finit)
hs_expect_lines("${fourth}"
  "table 2 x 3"
  "slot 0 0 [${user}] 70"
  "slot 1 0 [Thirty] 500"
  "slot 1 1 [Sixtyfour] 255"
  "load-game 1" "score-get 9" "lifes-get 3"
  "finit 1")
file(READ ${file} rewritten_32 HEX)
if(NOT rewritten_32 STREQUAL written_64)
  message(FATAL_ERROR "the 32-bit DLL wrote back another score file than it read")
endif()

# The game-center key that the 32-bit host wrote reaches the 64-bit DLL's
# look page.
hs_clear_pages()
hs_host(look STEPS load look)
hs_read_page(page)
hs_expect_match("${page}" "dm-between-bits")
