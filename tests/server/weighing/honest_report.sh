#!/usr/bin/env bash
# A report that the real library wrote is accepted by every weighing rule.
#
#   honest_report.sh HSCORE DRIVER LIBRARY WEIGH_PACKET SCRATCH
#
# The tool's library driver plays its game through libHScoreDll.so in a
# scratch environment and sends the table; the packet of the send page is
# weighed against the release that `hscore manifest` prints for the
# driver, the library and the settings file it ran with.
set -euo pipefail

if [[ $# -ne 5 ]]; then
    echo "usage: $0 HSCORE DRIVER LIBRARY WEIGH_PACKET SCRATCH" >&2
    exit 64
fi
HSCORE=$1
DRIVER=$2
LIBRARY=$3
WEIGH=$4
S=$5

# shellcheck source=../../lib/scratch_env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../lib/scratch_env.sh"
hs_scratch_env "$S"
mkdir -p -- "$S/run"
cat >"$S/open_url.sh" <<OPENER
#!/bin/sh
printf '%s\n' "\$1" >"$S/opened"
OPENER
chmod +x "$S/open_url.sh"
export HSCORE_URL_OPENER=$S/open_url.sh

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cp -- "$DRIVER" "$S/run/game"
cp -- "$LIBRARY" "$S/run/libHScoreDll.so"
printf 'HScoreUrl = /list\nHScorePostUrl = /post\nGName = Honest Test\nGameVer = 2.0\nHScoreVer = 3\n' \
    >"$S/run/HScoreDll.ini"
"$HSCORE" sign "$S/run/HScoreDll.ini" >/dev/null
(cd "$S/run" && ./game "$S/run/libHScoreDll.so") || fail "the driver failed"

for _ in $(seq 100); do
    [[ -s $S/opened ]] && break
    sleep 0.1
done
[[ -s $S/opened ]] || fail "the library opened no page"
page=$(sed -n 's|^file://||p' "$S/opened")
sed -n 's/.*name="Data2" value="\([^"]*\)".*/\1/p' "$page" >"$S/packet"
[[ -s $S/packet ]] || fail "no packet in the send page"

"$HSCORE" manifest "$S/run/HScoreDll.ini" "$S/run/libHScoreDll.so" "$S/run/game" >"$S/manifest.toml"
cat "$S/manifest.toml"
grep -Fxq 'name = "2.0"' "$S/manifest.toml" || fail "the release is not named after GameVer"
"$WEIGH" "$S/packet" "$S/manifest.toml" || fail "the library's own report is not accepted"

# The same packet from another build of the game is flagged as one.
printf 'GName = Honest Test\nGameVer = 2.1\n' >"$S/other.ini"
cp -- "$S/other.ini" "$S/HScoreDll.ini"
"$HSCORE" manifest "$S/HScoreDll.ini" "$S/run/libHScoreDll.so" "$S/run/game" >"$S/other.toml"
rc=0
"$WEIGH" "$S/packet" "$S/other.toml" >"$S/other.out" || rc=$?
cat "$S/other.out"
[[ $rc -eq 1 ]] || fail "a report of another build is not flagged"
grep -Fq "build: unknown build" "$S/other.out" || fail "no unknown build reason"
# A manifest needs one file of each kind.
rc=0
"$HSCORE" manifest "$S/run/HScoreDll.ini" "$S/run/game" 2>"$S/missing.err" || rc=$?
[[ $rc -eq 2 ]] && grep -Fq "no file for the library" "$S/missing.err" || fail "manifest without the library: $rc"
rc=0
"$HSCORE" manifest "$S/run/HScoreDll.ini" "$S/HScoreDll.ini" "$S/run/libHScoreDll.so" "$S/run/game" \
    2>"$S/twice.err" || rc=$?
[[ $rc -eq 2 ]] && grep -Fq "two files for the settings file" "$S/twice.err" || fail "manifest with two settings files: $rc"
# The library under a versioned name (a game ships it under its SONAME) is
# still the library, of the same checksum; a name that only begins like it
# is another executable.
mkdir -p -- "$S/named"
checksum_of_library() { sed -n 's/^library = \(-\{0,1\}[0-9]*\) .*/\1/p' "$1"; }
for entry in "libHScoreDll.so.1|library" "libHScoreDll.so.1.0.0|library" "LIBHSCOREDLL.SO.2|library" \
             "libHScoreDll.so.bak|executable" "libHScoreDll.so.1.|executable" "libHScoreDll.so1|executable"; do
    IFS='|' read -r name kind <<<"$entry"
    cp -- "$S/run/libHScoreDll.so" "$S/named/$name"
    rc=0
    "$HSCORE" manifest "$S/run/HScoreDll.ini" "$S/named/$name" "$S/run/game" >"$S/named.toml" 2>"$S/named.err" || rc=$?
    if [[ $kind == library ]]; then
        [[ $rc -eq 0 && $(checksum_of_library "$S/named.toml") == "$(checksum_of_library "$S/manifest.toml")" ]] ||
            fail "manifest with the library as $name: $rc, $(cat "$S/named.toml" "$S/named.err")"
    else
        [[ $rc -eq 2 ]] && grep -Fq "two files for the game's executable" "$S/named.err" ||
            fail "manifest took $name for the library: $rc"
    fi
done
echo "honest report accepted"
