#!/usr/bin/env bash
# Runs the demo game as a player would and checks what it shows.
#
#   demo_runs.sh DEMO SCRATCH
#
# DEMO is the built hscore-demo in its game folder (beside the library, its
# images and the signed settings file). SCRATCH is emptied and then holds
# the copies of the game folder and the home, data, configuration and
# runtime folders of every run, so nothing outside it is touched.
#
# Checked: a first run plays, ranks, saves and resumes, prints the table and
# writes the send page; a second run starts with the table of the first;
# with a program to open pages the page is handed to it; damaged settings,
# an unwritable storage folder and a wrong command line each end the demo
# with a one-line message and a non-zero status.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 DEMO SCRATCH" >&2
    exit 64
fi
DEMO=$1
S=$2
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../tests/lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_folder "$S"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# fresh_user NAME: a new user environment below $S/NAME; the machine-wide
# data folder does not exist, so the scores go to the per-user data folder.
fresh_user() {
    U=$S/$1
    mkdir -p "$U"/{home/.local/share,home/.config,etc/xdg,tmp,log}
    mkdir -m 0700 "$U/runtime"
    GAME=$U/game
    cp -R -- "$(dirname "$DEMO")" "$GAME"
    PAGE=$U/runtime/hscoredll/kr_hscore.html
    STORAGE="$U/home/.local/share/Zenthari/HScoreDll/Star Miner"
    RUNS=0
}

# demo [VAR=VALUE...] [-- ARG...]: runs the demo from its game folder with
# the environment of the current user; stdout in $OUT, stderr in $ERR, the
# exit status in $RC.
demo() {
    local settings=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        settings+=("$1")
        shift
    done
    [[ ${1-} != -- ]] || shift
    RUNS=$((RUNS + 1))
    OUT=$U/log/$RUNS.out
    ERR=$U/log/$RUNS.err
    RC=0
    (cd "$GAME" && env -u DISPLAY -u WAYLAND_DISPLAY -u HSCORE_URL_OPENER -u BROWSER \
        HOME="$U/home" XDG_DATA_HOME="$U/home/.local/share" XDG_CONFIG_HOME="$U/home/.config" \
        XDG_CONFIG_DIRS="$U/etc/xdg" HSCORE_MACHINE_DATA_DIR="$U/no-machine-folder" \
        TMPDIR="$U/tmp" XDG_RUNTIME_DIR="$U/runtime" ${settings[@]+"${settings[@]}"} \
        ./hscore-demo "$@") >"$OUT" 2>"$ERR" </dev/null || RC=$?
    echo "--- $(basename "$U") run $RUNS (exit $RC)"
    sed 's/^/    out| /' "$OUT"
    sed 's/^/    err| /' "$ERR"
}

expect_line() { grep -Fxq -- "$2" "$1" || fail "expected the line '$2' in $1"; }
expect_match() { grep -Eq -- "$2" "$1" || fail "expected a line matching '$2' in $1"; }

# The table as printed after "$1" up to the next empty line.
table_after() { sed -n "/^$1\$/,/^\$/p" "$2" | sed '1d;/^$/d'; }

# ---------------------------------------------------------------- first run

fresh_user player
demo
[[ $RC -eq 0 ]] || fail "the first run exited with $RC"
[[ ! -s $ERR ]] || fail "the first run wrote to standard error"
expect_line "$OUT" "No high scores yet: this is the first run."
[[ $(grep -c ': rank [1-5] in \(Easy\|Normal\|Hard\)$' "$OUT") -eq 4 ]] || fail "expected four ranked games"
saved=$(sed -n 's/^Bob    saves his game after level 2: \(.*\)$/\1/p' "$OUT")
[[ -n $saved ]] || fail "Bob's game was not saved after level 2"
expect_line "$OUT" "Bob    resumes his game at level 3: $saved"
[[ -f "$STORAGE/HScoreDll.sav" && -f "$STORAGE/HScoreDll_Bob.sav" ]] ||
    fail "no score file and saved game in the per-user data folder"
table1=$(table_after "High scores:" "$OUT")
for player in Alice Bob Carol Dave; do
    grep -Eq "^    [1-5]\. $player +[0-9]+$" <<<"$table1" || fail "$player is not in the table"
done
# No display: no browser, and the page is where the demo says.
expect_line "$OUT" "No browser can be opened here (no display). The send page is the file"
expect_line "$OUT" "  $PAGE"
grep -Fq "<title>POST YOUR HIGHSCORE</title>" "$PAGE" || fail "the page file is not the send page"
grep -Fq 'name="Data2" value="' "$PAGE" || fail "the send page carries no report"
# The send page shows the game modes (three of them) by their names.
grep -Fq '>Normal<' "$PAGE" || fail "the send page does not name the mode Normal"

# ---------------------------------------------------------------- second run

demo
[[ $RC -eq 0 ]] || fail "the second run exited with $RC"
[[ "$(table_after "High scores kept from the last run:" "$OUT")" == "$table1" ]] ||
    fail "the second run does not start with the table of the first"

# ---------------------------------------------------------------- a browser

# With a desktop and a program that opens pages, the page goes to it.
OPENED=$U/log/opened-urls
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$OPENED" >"$U/open-url"
chmod 0755 "$U/open-url"
demo DISPLAY=:99 HSCORE_URL_OPENER="$U/open-url"
[[ $RC -eq 0 ]] || fail "the run with a browser exited with $RC"
expect_line "$OUT" "The send page is opening in your browser ($PAGE)."
for _ in $(seq 50); do
    [[ -s $OPENED ]] && break
    sleep 0.1
done
expect_line "$OPENED" "file://$PAGE"

# ---------------------------------------------------------------- bad input

# expect_refusal LINE_REGEX: the last run failed with status 1 and one line
# of its own on stderr (after the library's message, where it shows one),
# and played no game.
expect_refusal() {
    [[ $RC -eq 1 ]] || fail "expected exit status 1, got $RC"
    grep -v '^Velmora HScore error: ' "$ERR" >"$ERR.own" || true
    [[ $(wc -l <"$ERR.own") -eq 1 ]] || fail "expected one line of the demo's own on stderr"
    expect_match "$ERR.own" "^hscore-demo: $1\$"
    [[ ! -s $OUT ]] || fail "the demo went on after the settings failed"
}

sign() { cmake -DINPUT="$1" -DOUTPUT="$1.crc" -P "$SOURCE_ROOT/cmake/WriteCompanion.cmake"; }

# Each case: a name, then the change to the game folder, then the message.
cases=(
    "no-settings|rm HScoreDll.ini|no usable settings file: .*/HScoreDll.ini is missing"
    "no-companion|rm HScoreDll.ini.crc|no usable settings file: .*/HScoreDll.ini has no checksum companion HScoreDll.ini.crc"
    "edited|echo 'GameVer = 2' >>HScoreDll.ini|no usable settings file: .*/HScoreDll.ini does not match its HScoreDll.ini.crc .*"
    "long-companion|printf 12345 >HScoreDll.ini.crc|no usable settings file: .*/HScoreDll.ini has a companion HScoreDll.ini.crc that is not 4 bytes long"
    "send-disabled|echo 'SendDisable = 1' >>HScoreDll.ini && sign HScoreDll.ini|the settings file .*/HScoreDll.ini sets SendDisable = 1, which switches the pages off"
    "no-post-url|sed -i '/^HScorePostUrl/d' HScoreDll.ini && sign HScoreDll.ini|the settings file .*/HScoreDll.ini gives no HScorePostUrl"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name change message <<<"$entry"
    fresh_user "$name"
    (cd "$GAME" && eval "$change") || fail "cannot prepare the case $name"
    demo
    expect_refusal "$message"
    [[ ! -e $STORAGE/HScoreDll.sav ]] || fail "$name: the demo kept scores although it refused to run"
done

# The per-user data folder cannot be made (a file stands in its way).
fresh_user no-storage
rm -rf "$U/home/.local/share"
echo "not a folder" >"$U/home/.local/share"
demo
[[ $RC -eq 1 ]] || fail "expected exit status 1 without a storage folder, got $RC"
[[ $(wc -l <"$ERR") -eq 1 ]] || fail "expected one line on stderr without a storage folder"
expect_match "$ERR" "^hscore-demo: .* could not be written \(is the storage folder writable\?\)$"

fresh_user arguments
demo -- --fast
[[ $RC -eq 2 ]] || fail "expected exit status 2 for an argument, got $RC"
expect_line "$ERR" "hscore-demo: unexpected argument '--fast' (it takes none; see --help)"
demo -- --help
[[ $RC -eq 0 ]] || fail "--help exited with $RC"
expect_match "$OUT" "^usage: hscore-demo$"

echo "PASS: demo runs"
