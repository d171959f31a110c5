# A normal user may only read below HKEY_LOCAL_MACHINE. With the game-center
# key readable but not writable, the read-write open is refused and the
# library opens the key for reading instead, so DMark and GPortal are still
# read.
hs_host(setup STEPS game-key "${GLB_CFG_PATH}" DMark dm-4711
                    game-key "${GLB_CFG_PATH}" GPortal http://portal.test/
                    lock-key "${GLB_CFG_PATH}")
# ERROR_ACCESS_DENIED for a writer from now on.
hs_expect_lines("${setup}" "lock-key read-write-open=5")

hs_settings(ini "GName=WineReadOnlyKey" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
hs_clear_pages()
hs_host(out RELAY STEPS ini-dll "${ini}" load look)
hs_expect_lines("${out}" "loaded")
hs_expect_no_match("${out}" "box caption=")
string(REPLACE "\\" "\\\\\\\\" key "${GLB_CFG_PATH}")
hs_expect_relay("${out_RELAY}"
  "Call advapi32\\.RegCreateKeyExA\\(80000002,[0-9a-f]+ \"${key}\",[^\n]*\n[0-9a-f]+:Ret  advapi32\\.RegCreateKeyExA\\(\\) retval=00000005"
  "Call advapi32\\.RegOpenKeyExA\\(80000002,[0-9a-f]+ \"${key}\",00000000,${GAME_KEY_READ},[^\n]*\n[0-9a-f]+:Ret  advapi32\\.RegOpenKeyExA\\(\\) retval=00000000"
  "Call advapi32\\.RegQueryValueExA\\([^\n]*\"DMark\"[^\n]*\n[0-9a-f]+:Ret  advapi32\\.RegQueryValueExA\\(\\) retval=00000000"
  "Call advapi32\\.RegQueryValueExA\\([^\n]*\"GPortal\"[^\n]*\n[0-9a-f]+:Ret  advapi32\\.RegQueryValueExA\\(\\) retval=00000000")

# The values reach the look page.
hs_read_page(page)
hs_expect_match("${page}" "dm-4711")

# The key as the other scenarios find it: writable again.
hs_host(restore STEPS unlock-key "${GLB_CFG_PATH}")
hs_expect_lines("${restore}" "unlock-key read-write-open=0")
