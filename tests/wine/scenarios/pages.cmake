# The pages: each is written to kr_hscore.html in the user's temporary folder
# (write access, others may read, always created anew, sequential access)
# and handed to the shell as a file URL with forward slashes. The first
# report of a user creates the per-user machine identifier, a 16-byte
# REG_BINARY value, which a later process reuses.
hs_clear_pages()

hs_settings(ini "GName=WinePages" "HScoreUrl=/scores/list" "HScorePostUrl=/scores/post")
hs_host(look RELAY STEPS ini-dll "${ini}" load present init 3 1 Nobody look)
hs_expect_lines("${look}" "present 1")
hs_expect_no_match("${look}" "box caption=")
hs_expect_relay("${look_RELAY}"
  [=[Call KERNEL32\.GetTempPathA\(00000104,]=]
  [=[Call KERNEL32\.CreateFileA\([0-9a-f]+ "C:\\\\users\\\\[^"]+\\\\kr_hscore\.html",40000000,00000001,00000000,00000002,08000080,00000000\)]=]
  [=[Call shell32\.ShellExecuteA\(00000000,00000000,[0-9a-f]+ "file://C:/users/[^"\\]+/kr_hscore\.html",00000000,00000000,00000005\)]=])
hs_read_page(page)
# The library's folder as a URL path: the Wine path of the scratch bin
# folder with forward slashes (Z: is the Linux root).
hs_expect_match("${page}" "<title>HIGHSCORE</title>" "event1=hscore_WinePages"
                "/scores/list\\?krp=" "file:///Z:${BIN}/")

# An empty table shows the empty page; a table with a score the send page,
# whose form carries the signed report.
hs_host(data_before STEPS data-id)
hs_host(send RELAY STEPS load init 3 1 Nobody send new3 game 3 0 score-set 77 end-ok send
                         data-id)
hs_read_page(page)
hs_expect_match("${page}" "<title>POST YOUR HIGHSCORE</title>" "/scores/post\\?krp="
                "name=\"Data2\" value=\"[0-9A-F][0-9A-F][0-9A-F]+[A-Za-z0-9+/=]+\"")
# The packet that the form posts verifies: the digest made with the Windows
# crypto API holds, and the report inflates.
if(UPLOAD_SALT_MATCHES)
  file(WRITE ${SCRATCH}/send_page.html "${page}")
  execute_process(COMMAND ${HSCORE_TOOL} verify-packet ${SCRATCH}/send_page.html
                  OUTPUT_VARIABLE report ERROR_VARIABLE why RESULT_VARIABLE verified)
  if(NOT verified EQUAL 0)
    message(FATAL_ERROR "the send page's packet does not verify (${verified}): ${why}")
  endif()
  hs_expect_match("${report}" "<Score>" "<Points>77</Points>")
endif()
hs_count(shown "${send_RELAY}" "Call shell32\\.ShellExecuteA\\(")
if(NOT shown EQUAL 2)
  message(FATAL_ERROR "expected two pages shown, saw ${shown}")
endif()
hs_expect_relay("${send_RELAY}"
  [=[Call advapi32\.RegCreateKeyExA\(80000001,[0-9a-f]+ "software\\\\tarnwick\\\\krgplayer",00000000,00000000,00000000,0002001f,00000000,]=])
string(REGEX MATCH "\ndata-id type=3 size=16 hex=([0-9A-F]+)\n" _ "${send}")
set(id "${CMAKE_MATCH_1}")
string(LENGTH "${id}" id_length)
if(NOT id_length EQUAL 32)
  message(FATAL_ERROR "no 16-byte machine identifier after the first report:\n${send}")
endif()
if(data_before STREQUAL "data-id none\ndone\n")
  hs_expect_relay("${send_RELAY}"
    "Call rpcrt4\\.UuidCreate\\("
    [=[Call advapi32\.RegSetValueExA\([0-9a-f]+,[0-9a-f]+ "DataID",00000000,00000003,[0-9a-f]+,00000010\)]=])
endif()

# Wine's own registry holds the same 16 bytes.
execute_process(COMMAND ${WINE} reg query "HKCU\\software\\tarnwick\\krgplayer" /v DataID
                OUTPUT_VARIABLE stored ERROR_QUIET)
string(REPLACE "\r" "" stored "${stored}")
hs_expect_match("${stored}" "DataID[ \t]+REG_BINARY[ \t]+${id}")

# A later report keeps the identifier.
hs_host(again RELAY STEPS load init 3 1 Nobody send data-id)
hs_read_page(page)
hs_expect_lines("${again}" "data-id type=3 size=16 hex=${id}")
hs_expect_no_match("${again_RELAY}" "UuidCreate" "RegSetValueExA")

# With SendDisable the pages are not available and nothing is shown.
hs_settings(disabled "GName=WinePages" "HScoreUrl=/scores/list" "HScorePostUrl=/scores/post"
                     "SendDisable=1")
hs_host(off RELAY STEPS ini-dll "${disabled}" load present init 3 1 Nobody look send)
hs_expect_lines("${off}" "present 0")
hs_expect_no_match("${off_RELAY}" "ShellExecuteA" "kr_hscore")
