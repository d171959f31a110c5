# A template changed after its companion was computed is refused: the look
# page shows the error box and no page, while the other templates still
# verify.
hs_settings(ini "GName=WineDamaged" "HScoreUrl=/scores/list" "HScorePostUrl=/scores/post")
hs_host(out RELAY STEPS corrupt-dll "<title>HIGHSCORE</title>" ini-dll "${ini}" load
                        init 3 1 Nobody look send)
hs_expect_lines("${out}"
  "box caption=[Velmora HScore error] text=[Broken dll - can't load resources]")
hs_count(boxes "${out}" "box caption=")
hs_count(shown "${out_RELAY}" "Call shell32\\.ShellExecuteA\\(")
# One box (look), one page (send, the empty page).
if(NOT boxes EQUAL 1 OR NOT shown EQUAL 1)
  message(FATAL_ERROR "${boxes} boxes, ${shown} pages shown")
endif()
hs_expect_relay("${out_RELAY}"
  [=[Call user32\.MessageBoxA\(00000000,[0-9a-f]+ "Broken dll - can't load resources",[0-9a-f]+ "Velmora HScore error",00000010\)]=])
