# The activity monitor's thread hooks under real input: KRHScoreInit installs
# a keyboard hook, then a mouse hook, for the calling thread with the DLL's
# module; every notification is passed on; KRHScoreFInit removes both.
hs_settings(ini "GName=WineInput" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
hs_host(out RELAY STEPS ini-dll "${ini}" load window cursor 100 100 init 3 1 Nobody init 3 1 Nobody
                        new3 game 3 0 input save input finit init 3 1 Nobody finit)
hs_expect_lines("${out}" "cursor 100,100" "save 1" "input cursor=103,96")

string(REGEX MATCH [=[module=([0-9A-F]+) L"HScoreDll.dll",reason=PROCESS_ATTACH]=] _ "${out_RELAY}")
hs_relay_address(module "${CMAKE_MATCH_1}")
string(REGEX MATCH "^[0-9a-f]+" thread "${out_RELAY}")
# Two starts in a row install one pair; a start after the stop installs
# the pair again.
string(REGEX MATCHALL "Call user32\\.SetWindowsHookExA\\([^\n]*" installs "${out_RELAY}")
list(LENGTH installs count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected 4 hooks installed, saw:\n${installs}")
endif()
list(GET installs 0 keyboard)
list(GET installs 1 mouse)
hs_expect_relay("${keyboard}" "\\(00000002,[0-9a-f]+,${module},0000${thread}\\)")
hs_expect_relay("${mouse}" "\\(00000007,[0-9a-f]+,${module},0000${thread}\\)")
hs_count(removes "${out_RELAY}" "Call user32\\.UnhookWindowsHookEx\\(")
if(NOT removes EQUAL 4)
  message(FATAL_ERROR "expected 4 hooks removed, saw ${removes}")
endif()
hs_count(notified "${out_RELAY}" "Call hook proc [0-9A-F]+ \\(id=WH_(KEYBOARD|MOUSE)")
hs_count(passed "${out_RELAY}" "Call user32\\.CallNextHookEx\\(")
if(notified EQUAL 0 OR NOT passed EQUAL notified)
  message(FATAL_ERROR "${notified} notifications, ${passed} passed on")
endif()

# The counters of the saved game (the entry's fixed block starts at 16):
# three repeats of the held key, one left click (the right button was
# pressed but not released), travel from (100, 100) to (103, 96), and
# the time from the game's start to the save.
set(saved ${STORAGE}/WineInput/HScoreDll_input.sav)
hs_read_u32(active ${saved} 84)
hs_read_u32(travel ${saved} 88)
hs_read_u32(clicks ${saved} 92)
hs_read_u32(keys ${saved} 96)
message(STATUS "active ${active} ms, travel ${travel}, clicks ${clicks}, keys ${keys}")
if(NOT keys EQUAL 3 OR NOT clicks EQUAL 1 OR NOT travel EQUAL 4)
  message(FATAL_ERROR "activity counters: keys ${keys}, clicks ${clicks}, travel ${travel}")
endif()
# The input step pumps messages for 500 ms (by the tick count) between the
# game's start and the save.
if(active LESS 500)
  message(FATAL_ERROR "active time ${active} ms, expected at least the 500 ms of input")
endif()
