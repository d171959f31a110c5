#!/usr/bin/env bash
# Tests of the hscore tool on files and pages that the library itself wrote.
#
#   tool_scenarios.sh TOOL HELPER DRIVER LIBRARY SCRATCH SECTION
#
# TOOL is hscore, HELPER tool_test_helper, DRIVER tool_library_driver,
# LIBRARY the built libHScoreDll.so, SCRATCH a folder that is emptied and
# then holds everything the run touches, SECTION one of: sign, dump,
# verify_packet. Every place the library writes to (machine-wide data
# folder, home, temporary folder) is pointed into SCRATCH, and the browser
# is replaced by a script that records the URL it is given.
set -euo pipefail

if [[ $# -ne 6 ]]; then
    echo "usage: $0 TOOL HELPER DRIVER LIBRARY SCRATCH SECTION" >&2
    exit 64
fi
TOOL=$1
HELPER=$2
DRIVER=$3
LIBRARY=$4
S=$5
SECTION=$6

# shellcheck source=../lib/scratch_env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/scratch_env.sh"
hs_scratch_env "$S"
mkdir -p -- "$S"/{run,log,work}
# The "browser": records the URL it was asked to open.
cat >"$S/open_url.sh" <<OPENER
#!/bin/sh
printf '%s\n' "\$1" >>"$S/opened.tmp" && mv "$S/opened.tmp" "$S/opened"
OPENER
chmod +x "$S/open_url.sh"
export HSCORE_URL_OPENER=$S/open_url.sh

GNAME="Tool Test"
STORE=$S/machine/Zenthari/HScoreDll/$GNAME
W=$S/work

# ---------------------------------------------------------------- helpers

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run NAME STATUS COMMAND...: runs COMMAND, keeps its output in $OUT and
# $ERR and fails unless it exits with STATUS. A failing run of the tool must
# explain itself in exactly one line on standard error that starts with
# "hscore: "; a successful one must write nothing there.
RUNS=0
run() {
    local name=$1 expected=$2
    shift 2
    RUNS=$((RUNS + 1))
    OUT=$S/log/$RUNS-$name.out
    ERR=$S/log/$RUNS-$name.err
    local rc=0
    "$@" >"$OUT" 2>"$ERR" || rc=$?
    echo "--- $name: exit $rc: ${*##*/}"
    head -n 40 "$OUT" | sed 's/^/    out| /'
    sed 's/^/    err| /' "$ERR"
    [[ $rc -eq $expected ]] || fail "$name exited with $rc, expected $expected"
    local arg tool=no
    for arg in "$@"; do [[ $arg != "$TOOL" ]] || tool=yes; done
    if [[ $tool == no ]]; then
        return 0
    elif [[ $expected -eq 0 ]]; then
        [[ ! -s $ERR ]] || fail "$name wrote to standard error"
    else
        [[ $(wc -l <"$ERR") -eq 1 ]] || fail "$name: expected one error line"
        grep -q '^hscore: ' "$ERR" || fail "$name: the error line does not start with 'hscore: '"
    fi
}

# run_stdin NAME STATUS INPUT_FILE COMMAND...: run with INPUT_FILE on standard input.
run_stdin() {
    local name=$1 expected=$2 input=$3
    shift 3
    run "$name" "$expected" bash -c '"$@" <"$0"' "$input" "$@"
}

expect_line() { grep -Fxq -- "$2" "$1" || fail "expected the line '$2' in $(basename "$1")"; }
expect_text() { grep -Fq -- "$2" "$1" || fail "expected the text '$2' in $(basename "$1")"; }
expect_no_text() { ! grep -Fq -- "$2" "$1" || fail "did not expect '$2' in $(basename "$1")"; }
expect_count() {
    local n
    n=$(grep -Fc -- "$2" "$1" || true)
    [[ $n -eq $3 ]] || fail "expected '$2' $3 times in $(basename "$1"), found it $n times"
}

# The checksum of a file, as hscore sign reports it (0x%08X).
checksum_of_file() {
    cp -- "$1" "$W/checksum.bin"
    "$TOOL" sign "$W/checksum.bin" | sed -n 's/.*checksum \(0x[0-9A-F]*\) .*/\1/p'
}

# A signed HScoreDll.ini for the game in run/.
write_settings() {
    {
        echo "HScoreUrl = https://scores.example.invalid/list"
        echo "HScorePostUrl = /post"
        echo "GName = $GNAME"
        echo "GameVer = 1.2"
        echo "HScoreVer = 3"
    } >"$S/run/HScoreDll.ini"
    run sign-settings 0 "$TOOL" sign "$S/run/HScoreDll.ini"
}

# Plays the driver's game through the library: score file, saved game and
# send page.
play_game() {
    write_settings
    run driver 0 bash -c 'cd "$0" && "$1" "$2"' "$S/run" "$DRIVER" "$LIBRARY"
    expect_line "$OUT" "saved 1"
    expect_line "$OUT" "finit 1"
    [[ -f $STORE/HScoreDll.sav ]] || fail "the library wrote no score file"
    [[ -f $STORE/HScoreDll_Quick_Save_.sav ]] || fail "the library wrote no saved game"
}

# The page file the library asked the browser to open.
sent_page() {
    local i
    for i in $(seq 100); do
        [[ -s $S/opened ]] && break
        sleep 0.1
    done
    [[ -s $S/opened ]] || fail "the library opened no page"
    local url
    url=$(tail -n 1 "$S/opened")
    [[ $url == file://* ]] || fail "not a file URL: $url"
    PAGE=${url#file://}
    [[ -f $PAGE ]] || fail "no page file at $PAGE"
}

# ---------------------------------------------------------------- sections

section_sign() {
    # The worked example: the checksum of "abc" is 0x00018823.
    printf 'abc' >"$W/abc"
    run sign-abc 0 "$TOOL" sign "$W/abc"
    [[ $(od -An -tx1 "$W/abc.crc" | tr -d ' \n') == 23880100 ]] || fail "wrong companion of abc"

    # The library's own companion check accepts what the tool writes, and
    # refuses it once the file has changed.
    write_settings
    run companion-check 0 "$HELPER" verify-companion "$S/run/HScoreDll.ini"
    echo "HScoreLvl0 = Easy" >>"$S/run/HScoreDll.ini"
    run companion-stale 1 "$HELPER" verify-companion "$S/run/HScoreDll.ini"
    run sign-again 0 "$TOOL" sign "$S/run/HScoreDll.ini"
    run companion-renewed 0 "$HELPER" verify-companion "$S/run/HScoreDll.ini"
    [[ $(stat -c %s "$S/run/HScoreDll.ini.crc") -eq 4 ]] || fail "the companion is not 4 bytes"

    # The library loaded with these settings keeps its files: it accepted them.
    run driver 0 bash -c 'cd "$0" && "$1" "$2"' "$S/run" "$DRIVER" "$LIBRARY"
    expect_line "$OUT" "finit 1"

    : >"$W/empty"
    run sign-empty 4 "$TOOL" sign "$W/empty"
    [[ ! -e $W/empty.crc ]] || fail "an empty file was signed"
    run sign-missing 3 "$TOOL" sign "$W/missing"
    expect_text "$ERR" "no such file"
    run sign-folder 3 "$TOOL" sign "$W"
    run sign-no-file 2 "$TOOL" sign
    run sign-two-files 2 "$TOOL" sign "$W/abc" "$W/abc"
    run sign-help 0 "$TOOL" sign --help
    expect_text "$OUT" "usage: hscore sign FILE"
    expect_text "$OUT" "Exit status"
    run help 0 "$TOOL" --help
    expect_text "$OUT" "Exit status"
    # The overview names every command and every option of each command.
    local overview=$OUT command option
    for command in sign dump verify-packet manifest; do
        expect_text "$overview" "  $command "
        run "$command-options" 0 "$TOOL" "$command" --help
        for option in $(grep -o -- '--[a-z][a-z-]*' "$OUT" | sort -u); do
            expect_text "$overview" "$option"
        done
    done
    run version 0 "$TOOL" --version
    grep -Eqx 'hscore [0-9]+\.[0-9]+\.[0-9]+' "$OUT" || fail "hscore --version printed: $(cat "$OUT")"
    run unknown-command 2 "$TOOL" frobnicate
    run no-command 2 "$TOOL"
}

section_dump() {
    play_game
    local score=$STORE/HScoreDll.sav game=$STORE/HScoreDll_Quick_Save_.sav
    local ini_sum game_id_sum
    ini_sum=$(checksum_of_file "$S/run/HScoreDll.ini")
    printf 'tool-test-game' >"$W/game-id"
    game_id_sum=$(checksum_of_file "$W/game-id")

    run dump-score 0 "$TOOL" dump --hscore-ver 3 "$score"
    expect_line "$OUT" 'kind            score file (tag "HS13")'
    expect_text "$OUT" "; expected 3: holds"
    expect_text "$OUT" "checksum        0x"
    expect_text "$OUT" "table           2 modes x 5 ranks"
    expect_count "$OUT" "slot mode " 10
    expect_line "$OUT" "verdict         intact: the library would load this file"
    # The ranked game, in plain words.
    sed -n '/^slot mode 1 rank 0 /,/^slot mode 1 rank 1 /p' "$OUT" >"$W/slot"
    expect_line "$W/slot" '  name             "A&B <Tester>"'
    expect_text "$W/slot" "  score            1750 (masked"
    expect_text "$W/slot" "  lives            2 (masked"
    expect_line "$W/slot" "  mode             1"
    expect_text "$W/slot" " UTC, day of week "
    expect_line "$W/slot" '  game id          "tool-test-game"'
    expect_text "$W/slot" "  game id checksum $game_id_sum"
    expect_text "$W/slot" "  ini checksum     $ini_sum"
    expect_line "$W/slot" "  lives log: 2 records (lives and score decoded with the code masks)"
    grep -Eq '^    #0 time [0-9]+ \(\+0 tenths of a second\): lives 3, score 0 ' "$W/slot" ||
        fail "the first lives record is not lives 3, score 0"
    grep -Eq '^    #1 .*: lives 2, score 1500 ' "$W/slot" || fail "the second lives record is not lives 2, score 1500"
    expect_line "$W/slot" "  level log: 2 records"
    grep -Eq '^    #0 level 2, .*: lives 2, score 1500$' "$W/slot" || fail "level 2 not logged"
    grep -Eq '^    #1 level 3, .*: lives 2, score 1750$' "$W/slot" || fail "level 3 not logged"
    expect_line "$W/slot" "  score steps: 2 pairs"
    expect_line "$W/slot" "    change 250: times 1"
    expect_line "$W/slot" "    change 1500: times 1"
    # A slot the game never reached.
    sed -n '/^slot mode 0 rank 0 /,/^slot mode 0 rank 1 /p' "$OUT" >"$W/empty-slot"
    expect_line "$W/empty-slot" '  name             "Nobody"'
    expect_text "$W/empty-slot" "  score            0 (masked"
    expect_line "$W/empty-slot" "  time stamp       not set"

    run dump-filled 0 "$TOOL" dump --filled --hscore-ver 3 "$score"
    expect_count "$OUT" "slot mode " 1
    expect_text "$OUT" "slot mode 1 rank 0 "

    run dump-ini 0 "$TOOL" dump --ini "$S/run/HScoreDll.ini" "$score"
    expect_text "$OUT" "; expected 3: holds"
    run dump-unchecked 0 "$TOOL" dump "$score"
    expect_line "$OUT" "version         3 (not checked: give --hscore-ver N or --ini FILE)"
    run dump-other-version 1 "$TOOL" dump --hscore-ver 4 "$score"
    expect_text "$OUT" "; expected 4: DOES NOT HOLD"
    expect_text "$ERR" "version does not match"

    run dump-game 0 "$TOOL" dump --hscore-ver 3 "$game"
    expect_line "$OUT" 'kind            saved game (tag "ST13")'
    expect_text "$OUT" "game (entry image at 16, "
    expect_text "$OUT" "  score            1750 (masked"
    expect_text "$OUT" "  lives            2 (masked"
    expect_line "$OUT" '  game id          "tool-test-game"'
    expect_line "$OUT" "  lives log: 2 records (lives and score decoded with the code masks)"
    expect_line "$OUT" "  level log: 2 records"
    expect_line "$OUT" "verdict         intact: the library would load this file"

    # Damaged files: STATUS, the name of the case, how to make it from a
    # copy $f, and a text of the error line. The table of 2 x 5 slots has
    # its offset table at 56 and the image of slot (0, 0) at 96.
    local cases=(
        "1#flipped-byte#\"\$HELPER\" flip \"\$f\" 100#checksum does not hold"
        "1#appended-byte#printf x >>\"\$f\"#size does not match"
        "1#truncated#truncate -s 300 \"\$f\"#size does not match"
        "1#only-tag#truncate -s 10 \"\$f\"#shorter than its 16-byte header"
        "1#version-alone#\"\$HELPER\" patch-u32 \"\$f\" 4 9#version does not match"
        "1#offset-past-end#\"\$HELPER\" patch-u32 \"\$f\" 56 0x7FFFFFF0 && \"\$HELPER\" reseal \"\$f\"#content reaches past the end"
        "1#huge-table#\"\$HELPER\" patch-u32 \"\$f\" 16 0xFFFF && \"\$HELPER\" patch-u32 \"\$f\" 20 0xFFFF && \"\$HELPER\" reseal \"\$f\"#content reaches past the end"
        "1#huge-lives-log#\"\$HELPER\" patch-u32 \"\$f\" \$((96 + 84)) 0x7FFFFFFF && \"\$HELPER\" reseal \"\$f\"#content reaches past the end"
        "4#other-tag#printf XX13 | dd of=\"\$f\" conv=notrunc status=none#not a score file or saved game"
    )
    local entry status name make text f
    for entry in "${cases[@]}"; do
        IFS='#' read -r status name make text <<<"$entry"
        f=$W/$name.sav
        cp -- "$score" "$f"
        eval "$make"
        run "damaged-$name" "$status" "$TOOL" dump --hscore-ver 3 "$f"
        expect_text "$ERR" "$text"
    done
    grep -q '^slot mode 0 rank 0 at offset 2147483632: the entry image reaches past the end' \
        "$S"/log/*-damaged-offset-past-end.out || fail "the slot that does not decode is not named"
    grep -q '^offset table    reaches past the end of the file' "$S"/log/*-damaged-huge-table.out ||
        fail "the offset table that passes the end is not named"
    grep -q '^slot mode 0 rank 0 at offset 96: the entry image reaches past the end' \
        "$S"/log/*-damaged-huge-lives-log.out || fail "the slot with the huge lives log is not named"
    grep -q '^slot mode 0 rank 1 ' "$S"/log/*-damaged-huge-lives-log.out ||
        fail "the slots after a damaged one are not shown"

    # A saved game whose lives log count passes its end.
    cp -- "$game" "$W/game.sav"
    "$HELPER" patch-u32 "$W/game.sav" $((16 + 84)) 0x7FFFFFFF
    "$HELPER" reseal "$W/game.sav"
    run damaged-game 1 "$TOOL" dump --hscore-ver 3 "$W/game.sav"
    expect_text "$OUT" "the entry image reaches past the end of the file"

    printf 'not a score file at all\n' >"$W/text.txt"
    run dump-text 4 "$TOOL" dump "$W/text.txt"
    : >"$W/empty.sav"
    run dump-empty 4 "$TOOL" dump "$W/empty.sav"
    run dump-missing 3 "$TOOL" dump "$W/missing.sav"
    run dump-bad-version 2 "$TOOL" dump --hscore-ver three "$score"
    run dump-both-versions 2 "$TOOL" dump --hscore-ver 3 --ini "$S/run/HScoreDll.ini" "$score"
    run dump-missing-ini 3 "$TOOL" dump --ini "$W/missing.ini" "$score"
    run dump-help 0 "$TOOL" dump --help
    expect_text "$OUT" "Exit status"
}

section_verify_packet() {
    play_game
    sent_page
    expect_text "$PAGE" 'name="Data2" value="'

    run page 0 "$TOOL" verify-packet "$PAGE"
    expect_text "$OUT" "holds (the built-in salt)"
    expect_text "$OUT" "<Name>A&amp;B &lt;Tester&gt;</Name>"
    expect_text "$OUT" "<Points>1750</Points>"
    expect_text "$OUT" "<Level>1</Level>"

    run xml-only 0 "$TOOL" verify-packet --xml "$PAGE"
    [[ $(head -c 5 "$OUT") == "<?xml" ]] || fail "--xml prints more than the report"
    cp -- "$OUT" "$W/report.xml"

    local packet
    packet=$(sed -n 's/.*name="Data2" value="\([^"]*\)".*/\1/p' "$PAGE")
    [[ ${#packet} -gt 32 ]] || fail "no packet in the page"
    printf '%s\n' "$packet" >"$W/packet"
    run_stdin bare-packet 0 "$W/packet" "$TOOL" verify-packet --xml
    cmp -s "$OUT" "$W/report.xml" || fail "the bare packet gives another report"
    run_stdin page-on-stdin 0 "$PAGE" "$TOOL" verify-packet -

    # The same packet written with character references, in an element
    # with other attribute order, quoting and letter case.
    local escaped
    escaped=$(printf '%s' "$packet" | sed 's/A/\&#65;/g; s/0/\&#x30;/g; s/+/\&#43;/g')
    printf '<html><body><!-- <input name="Data2" value="decoy"> -->\n<FORM><INPUT value='"'"'%s'"'"' TYPE=hidden NAME=Data2></FORM></body></html>\n' \
        "$escaped" >"$W/escaped.html"
    run escaped-page 0 "$TOOL" verify-packet --xml "$W/escaped.html"
    cmp -s "$OUT" "$W/report.xml" || fail "the escaped packet gives another report"

    # Refused packets: STATUS, case, the packet, a text of the error line.
    local altered=${packet:0:40}$([[ ${packet:40:1} == B ]] && echo C || echo B)${packet:41}
    local lower
    lower=$(printf '%s' "${packet:0:32}" | tr 'A-F' 'a-f')${packet:32}
    local cases=(
        "1|altered|$altered|the digest does not hold"
        "1|truncated|${packet:0:${#packet}-5}|not a multiple of four"
        "1|digest-only|${packet:0:20}|packet too short"
        "1|lower-case-digest|$lower|32 uppercase hexadecimal digits"
        "1|other-digest|00000000000000000000000000000000${packet:32}|the digest does not hold"
    )
    local entry status name bad text
    for entry in "${cases[@]}"; do
        IFS='|' read -r status name bad text <<<"$entry"
        printf '%s\n' "$bad" >"$W/$name.packet"
        run_stdin "refused-$name" "$status" "$W/$name.packet" "$TOOL" verify-packet
        expect_text "$ERR" "$text"
        expect_no_text "$OUT" "<Data>"
    done
    sed "s|name=\"Data2\" value=\"[^\"]*\"|name=\"Data2\" value=\"$altered\"|" "$PAGE" >"$W/altered.html"
    run altered-page 1 "$TOOL" verify-packet "$W/altered.html"
    expect_text "$OUT" "DOES NOT HOLD"

    run wrong-salt 1 "$TOOL" verify-packet --salt 'wr0ng-salt' "$PAGE"
    expect_text "$ERR" "with the salt given with --salt"
    printf 'wr0ng-salt\n' >"$W/salt"
    run wrong-salt-file 1 "$TOOL" verify-packet --salt-file "$W/salt" "$PAGE"
    run short-salt 2 "$TOOL" verify-packet --salt 'short' "$PAGE"

    printf '<html><body><form><input type="hidden" name="Data1" value="x"></form></body></html>\n' >"$W/no-field.html"
    run no-data2 4 "$TOOL" verify-packet "$W/no-field.html"
    expect_text "$ERR" 'no hidden field "Data2"'
    run_stdin no-data2-stdin 4 "$W/no-field.html" "$TOOL" verify-packet
    printf '<input name="Data2" value="">\n' >"$W/empty-field.html"
    run empty-data2 1 "$TOOL" verify-packet "$W/empty-field.html"
    printf '\n' >"$W/blank"
    run_stdin blank-stdin 4 "$W/blank" "$TOOL" verify-packet
    run page-missing 3 "$TOOL" verify-packet "$W/missing.html"
    run too-many 2 "$TOOL" verify-packet "$PAGE" "$PAGE"
    run verify-help 0 "$TOOL" verify-packet --help
    expect_text "$OUT" "Exit status"
}

case "$SECTION" in
    sign) section_sign ;;
    dump) section_dump ;;
    verify_packet) section_verify_packet ;;
    *) fail "unknown section $SECTION" ;;
esac
echo "PASS: $SECTION"
