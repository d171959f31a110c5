# The page exports write the page into the user's private runtime folder and
# hand it to the browser as a file address. The send page carries the signed
# score report, which verifies with hscore and names the results of the
# table; the registry stand-in supplies DMark, and the machine identifier
# stays the same across processes.
needs_exports KRHScoreInit KRHScoreGameNew3 KRHScoreGameScoreSet KRHScoreGameEndOk \
    KRHScoreNameSet KRHScoreLook KRHScoreSend KRHScoreSendLookIsPresent
write_settings "$S/run" "Star Miner"
page=$XDG_RUNTIME_DIR/hscoredll/kr_hscore.html
home_url="https://www.tarnwick.com"   # the build's default HSCORE_GLB_HOME_URL

# The portal's game-center key: DMark as a text value, written as a person
# would.
key=$XDG_CONFIG_DIRS/HScoreDll/registry/software/tarnwick/gameplayer
mkdir -p "$key"
echo D123 >"$key/dmark.txt"

host present look
expect_line "$OUT" "present 1"
opened_urls 1
expect_line "$OPENED" "file://$page"
expect_text "$page" "href=\"$home_url/highscores/list?krp=D123&referer2=hscoredll&"

# An empty table: the empty page, without a report.
host init 3 1 Nobody send
opened_urls 2
expect_line "$OPENED" "file://$page"
if grep -Fq 'name="Data2"' "$page"; then fail "a report was sent for an empty table"; fi

host init 3 1 Nobody new run-1 3 0 score-set 4200 end name-set 0 Alice 0 send
opened_urls 3
expect_text "$page" "action=\"$home_url/highscores/post?krp=D123&referer2=hscoredll&"
"$HSCORE_TOOL" verify-packet --xml "$page" >"$S/log/report1.xml" || fail "the send page carries no packet that verifies"
expect_text "$S/log/report1.xml" "<Points>4200</Points>"
expect_text "$S/log/report1.xml" "<Name>Alice</Name>"
expect_text "$S/log/report1.xml" "<GAMEVER>1.2</GAMEVER>"
uid=$(grep -o '<UID>[^<]*</UID>' "$S/log/report1.xml") || fail "the report has no machine identifier"
[[ $uid != "<UID></UID>" ]] || fail "the machine identifier is empty"

# A second process sends the same table under the same machine identifier.
host init 3 1 Nobody send
opened_urls 4
"$HSCORE_TOOL" verify-packet --xml "$page" >"$S/log/report2.xml" || fail "the second send page carries no packet that verifies"
expect_text "$S/log/report2.xml" "$uid"

# SendDisable: nothing is shown at all.
write_settings "$S/run" "Star Miner" "SendDisable = 1"
rm "$page"
host init 3 1 Nobody present look send
expect_line "$OUT" "present 0"
sleep 0.5
opened_urls 4
expect_absent "$page"
