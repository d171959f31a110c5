# How a page reaches the browser without a runtime folder: its address is
# that of the page file whatever the temporary folder is named, the opener
# gets none of the game's open files, and a page folder that another account
# holds is replaced by a fresh private one.
needs_exports KRHScoreInit KRHScoreLook KRHScoreSendLookIsPresent
write_settings "$S/run" "Star Miner"
unset XDG_RUNTIME_DIR

# A temporary folder whose name a URL would misread, and a file the game
# left open, inheritable, on descriptor 7.
export TMPDIR="$S/my tmp#1 100%"
mkdir -- "$TMPDIR"
page=$TMPDIR/hscoredll-$(id -u)/kr_hscore.html
printf '#!/bin/sh\nls -l /proc/$$/fd >>"%s"\nprintf "%%s\\n" "$1" >>"%s"\n' \
    "$S/log/opener-fds" "$OPENED" >"$S/bin/list-fds"
chmod 0755 "$S/bin/list-fds"
export HSCORE_URL_OPENER=$S/bin/list-fds
exec 7>"$S/log/game-file"
host init 3 1 Nobody present look
exec 7>&-
expect_line "$OUT" "present 1"
opened_urls 1
url=$(tail -n 1 "$OPENED")
[[ $url != *[\ \#]* ]] || fail "the address $url holds a space or '#'"
decoded=$(printf '%b' "${url//%/\\x}")
[[ $decoded == "file://$page" ]] || fail "the address $url names $decoded, not file://$page"
expect_file "$page"
if grep -Fq -- "$S/log/game-file" "$S/log/opener-fds"; then
    fail "the opener got the game's open file: $(cat "$S/log/opener-fds")"
fi

# The page folder of the user is another account's: the pages of the
# process go to one fresh private folder.
[[ $(id -u) -eq 0 ]] || skip "another account's folder needs root"
unprivileged
export HSCORE_URL_OPENER=$S/bin/open-url
export TMPDIR=$S/tmp
chmod 1777 "$TMPDIR"
chmod 0666 "$OPENED"
uid=$("${AS_USER[@]}" id -u)
taken=$TMPDIR/hscoredll-$uid
mkdir -m 0700 "$taken"
chown 4242:4242 "$taken"
host init 3 1 Nobody present look look
expect_line "$OUT" "present 1"
opened_urls 3
url=$(tail -n 1 "$OPENED")
[[ $url == "file://$taken-"??????"/kr_hscore.html" ]] || fail "the page went to $url"
expect_count "$OPENED" "$url" 2
fresh=${url#file://}
fresh=${fresh%/kr_hscore.html}
[[ $(stat -c '%u %a' "$fresh") == "$uid 700" ]] || fail "$fresh is $(stat -c '%u %a' "$fresh")"
expect_file "$fresh/kr_hscore.html"
[[ -z $(ls -A "$taken") ]] || fail "something was written to the other account's folder"
