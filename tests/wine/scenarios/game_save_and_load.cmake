# A game saved in one process is resumed in another; the save name becomes
# a file name of letters, digits and '_'.
hs_settings(ini "GName=WineSave" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
hs_host(first STEPS ini-dll "${ini}" load init 5 2 Nobody
                    new3 game-7 3 1 score-add 1234 lifes-add -1 lvl 4 save "My Game!"
                    new3 other 9 0 save '')
hs_expect_lines("${first}" "save 1")
set(saved ${STORAGE}/WineSave/HScoreDll_My_Game_.sav)
hs_expect_exists(${saved} ${STORAGE}/WineSave/HScoreDll_null.sav)
file(READ ${saved} magic LIMIT 4 HEX)
file(SIZE ${saved} size)
hs_read_u32(stored_size ${saved} 12)
hs_read_u32(mode ${saved} 32)
if(NOT magic STREQUAL "53543133" OR NOT stored_size EQUAL size OR NOT mode EQUAL 1)
  message(FATAL_ERROR "saved game: ${magic}, size ${stored_size} of ${size}, mode ${mode}")
endif()

hs_host(second STEPS load init 5 2 Nobody
                     load-game 0 "My Game!" score-get lifes-get
                     score-add 6 end-ok val-get 0 1
                     load-game 1 never-saved score-get lifes-get
                     load-game 0 '' lifes-get)
hs_expect_lines("${second}"
  "load-game 1" "score-get 1234" "lifes-get 2"
  # The loaded game keeps its own mode (1), whatever mode the load named.
  "end-ok 0" "val-get 1240"
  "load-game 0" "score-get 0" "lifes-get 0"
  "lifes-get 9")
