# Signed settings files in the current folder and beside the DLL: the one
# in the current folder is used, and the folder beside is never opened.
hs_settings(cwd "GName=WineCwd" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
hs_settings(dll "GName=WineDllSide" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
hs_host(out RELAY STEPS ini-cwd "${cwd}" ini-dll "${dll}" load present)
hs_expect_lines("${out}" "loaded")
hs_expect_no_match("${out}" "box caption=")
hs_expect_exists(${STORAGE}/WineCwd)
hs_expect_missing(${STORAGE}/WineDllSide)
hs_expect_no_match("${out_RELAY}" [=[\\\\bin\\\\HScoreDll\.ini]=])

# With good settings too, the shell's folders, the game-center key and the
# storage folder wait for the first export: none is asked for under the
# loader lock.
hs_split_attach(relay "${out_RELAY}")
hs_expect_no_match("${relay_ATTACH}" "Call user32\\." "Call shell32\\." "Call advapi32\\.Reg"
                   "CreateDirectory")
hs_expect_relay("${relay_AFTER}" "Call shell32\\.SHGetSpecialFolderPathA\\(" "CreateDirectoryA\\(")
