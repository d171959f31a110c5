# Four games of one account at once rank, name and save into the same
# storage folder: every result is kept with its own name, no save fails and
# every file loads afterwards.
hs_settings(ini "GName=WineShared" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post" "HScoreVer=2")
hs_host(setup STEPS ini-dll "${ini}")
set(players 4)
set(games 5)
set(saves 10)
math(EXPR last "${players} - 1")
math(EXPR last_game "${games} - 1")
string(TIMESTAMP now "%s" UTC)
math(EXPR start "${now} + 3")
hs_hosts_at_once(player COUNT ${players}
                 STEPS load init 24 1 nobody start-at ${start} play ${games} 1@00 p@g ${saves} finit)

set(reader_steps load init 24 1 nobody table)
foreach(k RANGE ${last})
  list(APPEND reader_steps load-game 0 p${k}g lifes-get)
endforeach()
list(APPEND reader_steps load-game 0 shared lifes-get)
hs_host(after STEPS ${reader_steps})

set(kept 0)
set(saved 0)
foreach(k RANGE ${last})
  string(REGEX MATCH "\nplay ranked [0-9]+ named [0-9]+ saved ([0-9]+) of" _ "${player_${k}}")
  math(EXPR saved "${saved} + ${CMAKE_MATCH_1}")
  foreach(g RANGE ${last_game})
    math(EXPR score "1000 + ${k} * 100 + ${g}")
    if("\n${after}" MATCHES "\nslot 0 [0-9]+ \\[p${k}g${g}\\] ${score}\n")
      math(EXPR kept "${kept} + 1")
    endif()
  endforeach()
endforeach()
math(EXPR results "${players} * ${games}")
math(EXPR all_saves "${players} * ${games} * ${saves}")
message(STATUS "results kept with their names: ${kept} of ${results}; saved games: ${saved} of ${all_saves}")

math(EXPR own_saves "${games} * ${saves}")
foreach(k RANGE ${last})
  hs_expect_lines("${player_${k}}" "play ranked ${games} named ${games} saved ${own_saves} of ${own_saves}"
                  "finit 1")
endforeach()
if(NOT kept EQUAL results)
  message(FATAL_ERROR "results lost: ${kept} of ${results} kept\n${after}")
endif()
# Each saved game is one player's last game whole (lives 5); the shared one
# is whoever saved last.
hs_count(loaded "${after}" "load-game 1\nlifes-get ${games}\n")
math(EXPR files "${players} + 1")
if(NOT loaded EQUAL files)
  message(FATAL_ERROR "saved games loaded: ${loaded} of ${files}\n${after}")
endif()
file(GLOB leftovers ${STORAGE}/WineShared/*.tmp)
if(leftovers)
  message(FATAL_ERROR "temporary files left: ${leftovers}")
endif()
