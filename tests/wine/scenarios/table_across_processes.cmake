# One process plays three games and closes the library; a second process
# opens it and reads the same table back from the score file.
hs_settings(ini "GName=WineTable" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post" "HScoreVer=2")
hs_host(first STEPS ini-dll "${ini}" load init 3 2 Nobody last-name
                    new3 game-1 3 1 score-set 500 end-ok
                    new3 game-2 3 1 score-add 300 end-ok
                    new3 game-3 3 0 score-set 10 end-ok
                    name-set 2 Zed 1 finit)
# The first name of a table is the user's.
string(REGEX MATCH "\nlast-name \\[([^]\n]+)\\]\n" _ "${first}")
set(user "${CMAKE_MATCH_1}")
if(user STREQUAL "")
  message(FATAL_ERROR "no user name")
endif()
hs_expect_lines("${first}" "end-ok 0" "end-ok 1" "name-set 1" "finit 1")

set(file ${STORAGE}/WineTable/HScoreDll.sav)
hs_expect_exists(${file})
file(READ ${file} magic LIMIT 4 HEX)
file(SIZE ${file} size)
hs_read_u32(version ${file} 4)
hs_read_u32(stored_size ${file} 12)
if(NOT magic STREQUAL "48533133" OR NOT version EQUAL 2 OR NOT stored_size EQUAL size)
  message(FATAL_ERROR "score file header: ${magic} version ${version} size ${stored_size} of ${size}")
endif()

# A ranked result carries the processor clock estimate (time-stamp counter
# over a 750 ms sleep); a slot no result entered has none. Slot (mode m,
# rank r) is entry m * 3 + r of the offset table at 56; the figure is at
# 108 in the entry's fixed block.
hs_read_u32(ranked ${file} 68)
hs_read_u32(unranked ${file} 76)
hs_read_u32(mhz ${file} ${ranked}+108)
hs_read_u32(no_mhz ${file} ${unranked}+108)
message(STATUS "processor clock estimate ${mhz} MHz")
if(mhz EQUAL 0 OR NOT no_mhz EQUAL 0)
  message(FATAL_ERROR "processor clock estimate: ranked slot ${mhz}, renamed slot ${no_mhz}")
endif()

hs_host(second STEPS load init 3 2 Nobody table last-name)
hs_expect_lines("${second}"
  "table 2 x 3"
  "slot 0 0 [${user}] 10"
  "slot 0 1 [Nobody] 0"
  "slot 0 2 [Nobody] 0"
  "slot 1 0 [${user}] 500"
  "slot 1 1 [${user}] 300"
  "slot 1 2 [Zed] 0"
  "last-name [Zed]")

# A table of other counts takes only the overlap from the file.
hs_host(third STEPS load init 1 1 - table)
hs_expect_lines("${third}" "table 1 x 1" "slot 0 0 [${user}] 10")
