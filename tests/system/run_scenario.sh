#!/usr/bin/env bash
# Runs one real-system scenario of libHScoreDll.so in a fresh scratch folder.
#
#   run_scenario.sh HOST LIBRARY SOURCE_DIR SCRATCH SCENARIO_FILE
#
# HOST is the hscore_host program, LIBRARY the built libHScoreDll.so,
# SCRATCH a folder that is emptied and then holds everything the scenario
# touches. Every place the library may write to (home, XDG folders, the
# machine-wide data folder, the temporary and runtime folders) is pointed
# into SCRATCH, so a run never reaches /var/games, /etc/xdg or the real home;
# where strace may trace, a host run that writes outside SCRATCH fails.
#
# Layout of SCRATCH:
#   run/      the current folder of the host
#   lib/      a copy of the library ($LIB)
#   machine/  the machine-wide data folder ($HSCORE_MACHINE_DATA_DIR)
#   home/     $HOME, with .local/share and .config below it
#   etc/xdg/  $XDG_CONFIG_DIRS
#   tmp/      $TMPDIR
#   runtime/  $XDG_RUNTIME_DIR, where the pages are written
#   bin/      open-url, the stand-in browser ($HSCORE_URL_OPENER): it only
#             appends the address it is given to log/opened-urls
#   log/      stdout and stderr of every host run
#
# Exit status: 0 passed, 77 skipped (an export the scenario needs is not
# there yet), anything else failed.
set -euo pipefail

if [[ $# -ne 5 ]]; then
    echo "usage: $0 HOST LIBRARY SOURCE_DIR SCRATCH SCENARIO_FILE" >&2
    exit 64
fi
HOST=$1
LIBRARY=$2
SOURCE_DIR=$3
S=$4
SCENARIO=$5

# shellcheck source=../lib/scratch_env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/scratch_env.sh"
hs_scratch_env "$S"
mkdir -p -- "$S"/{run,lib,bin,log}
mkdir -m 0700 -- "$S/runtime"
export XDG_RUNTIME_DIR=$S/runtime
OPENED=$S/log/opened-urls
export HSCORE_URL_OPENER=$S/bin/open-url
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$OPENED" >"$HSCORE_URL_OPENER"
chmod 0755 "$HSCORE_URL_OPENER"

LIB=$S/lib/libHScoreDll.so
cp -- "$LIBRARY" "$LIB"

# ---------------------------------------------------------------- helpers

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    echo "SKIP: $*"
    exit 77
}

# The storage folder that the start-up creates for game GNAME below data folder BASE.
storage_folder() { echo "$1/Zenthari/HScoreDll/$2"; }

# sign FILE: writes FILE.crc, FILE's checksum companion.
sign() { "$HOST" sign "$1" || fail "cannot sign $1"; }

# write_settings DIR GNAME [LINE...]: a signed HScoreDll.ini in DIR for the
# game GNAME, with both addresses set and any extra lines after them.
write_settings() {
    local dir=$1 gname=$2
    shift 2
    {
        echo "# Settings of the test game"
        echo "HScoreUrl = /highscores/list"
        echo "HScorePostUrl = /highscores/post"
        echo "GName = $gname"
        echo "GameVer = 1.2"
        echo "HScoreVer = 3"
        local line
        for line in "$@"; do echo "$line"; done
    } >"$dir/HScoreDll.ini"
    sign "$dir/HScoreDll.ini"
}

# The exports the library defines, "NAME@@VERSION" (by NAME@VERSION only
# for an old version, by NAME alone without a version node).
versioned_exports() {
    # The symbol of each version node (absolute, value 0) is no export.
    nm -D --defined-only --with-symbol-versions "$LIB" | awk 'NF >= 3 && !($2 == "A" && $1 ~ /^0+$/) { print $3 }'
}
# Their names.
defined_exports() { versioned_exports | sed 's/@.*//'; }

# missing_exports NAME...: those of the NAMEs that the library lacks.
missing_exports() {
    local exports name
    exports=$(defined_exports)
    for name in "$@"; do
        grep -Fxq -- "$name" <<<"$exports" || echo "$name"
    done
}

# has_exports NAME...: whether the library has them all.
has_exports() { [[ -z $(missing_exports "$@") ]]; }

# needs_exports NAME...: skips the scenario while the library lacks one.
needs_exports() {
    local missing
    missing=$(missing_exports "$@")
    [[ -z $missing ]] || skip "the library does not export $(echo $missing) yet"
}

# unprivileged: later host runs go as the user nobody when the scenario runs
# as root, so that a write outside the scratch folder fails instead of
# landing on the real system.
AS_USER=()
unprivileged() {
    [[ $(id -u) -eq 0 ]] || return 0
    AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    "${AS_USER[@]}" test -x "$S/run" -a -r "$LIB" -a -x "$HOST" ||
        skip "the user nobody cannot reach $S"
    chmod 0777 "$S/log"
}

# Where strace is installed, every host run is traced, and a run that
# creates, writes, renames or removes anything outside the scratch folder
# fails the scenario, whether or not the system let it.
TRACE=no
# (Some sandboxes forbid tracing; then the watch is off.)
command -v strace >/dev/null && strace -f -qq -o /dev/null true 2>/dev/null && TRACE=yes
# LeakSanitizer cannot work in a traced process. Where the host checks for
# leaks (the sanitizer build, unless ASAN_OPTIONS has detect_leaks=0), only a
# scenario that needs the watch is traced, and its runs go without the leak
# check; the others run untraced, with it.
if [[ $TRACE == yes && ${ASAN_OPTIONS:-} != *detect_leaks=0* ]] &&
    LC_ALL=C grep -qa __lsan_do_leak_check "$HOST"; then
    TRACE=untraced
fi
# watch_writes: the scenario needs that watch.
watch_writes() {
    [[ $TRACE != no ]] || skip "strace is not installed or may not trace here"
    if [[ $TRACE == untraced ]]; then
        TRACE=yes
        export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    fi
}

# The paths outside the scratch folder that trace file $1 shows being
# written: opens for writing or creation, and the calls that change folders
# (a folder creation that finds the folder already there changes nothing).
writes_outside() {
    grep -v '= -1 EEXIST' "$1" | grep -E '(open|openat|creat)\(.*(O_WRONLY|O_RDWR|O_CREAT)|(mkdir|mkdirat|rename|renameat|renameat2|unlink|unlinkat|rmdir|link|linkat|symlink|symlinkat|truncate)\(' |
        grep -oE '"/[^"]*"' | tr -d '"' |
        awk -v scratch="$S" '$0 != scratch && index($0, scratch "/") != 1 && $0 != "/dev/null"' |
        sort -u || true
}

# host [--lib PATH] COMMAND...: runs hscore_host in run/ on $LIB (or PATH).
# Its output is in $OUT and $ERR afterwards; a failed run fails the scenario.
RUNS=0
host() {
    local library=$LIB
    if [[ ${1-} == --lib ]]; then
        library=$2
        shift 2
    fi
    RUNS=$((RUNS + 1))
    OUT=$S/log/$RUNS.out
    ERR=$S/log/$RUNS.err
    local rc=0 tracer=()
    [[ $TRACE != yes ]] || tracer=(strace -f -qq -o "$S/log/$RUNS.trace"
        -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,link,linkat,symlink,symlinkat,truncate)
    (cd "$S/run" && ${AS_USER[@]+"${AS_USER[@]}"} ${tracer[@]+"${tracer[@]}"} "$HOST" "$library" "$@") \
        >"$OUT" 2>"$ERR" </dev/null || rc=$?
    echo "--- host run $RUNS: $*"
    sed 's/^/    out| /' "$OUT"
    sed 's/^/    err| /' "$ERR"
    [[ $rc -ne 77 ]] || skip "$(tail -n 1 "$ERR")"
    [[ $rc -eq 0 ]] || fail "host run $RUNS exited with $rc"
    if [[ $TRACE == yes ]]; then
        local outside
        outside=$(writes_outside "$S/log/$RUNS.trace")
        [[ -z $outside ]] || fail "host run $RUNS wrote outside the scratch folder:"$'\n'"$outside"
    fi
}

# expect_line FILE LINE: FILE holds LINE as a whole line.
expect_line() {
    grep -Fxq -- "$2" "$1" || fail "expected the line '$2' in $(basename "$1")"
}

# expect_text FILE TEXT: FILE holds TEXT somewhere.
expect_text() {
    grep -Fq -- "$2" "$1" || fail "expected the text '$2' in $(basename "$1")"
}

# expect_count FILE LINE N: FILE holds LINE exactly N times.
expect_count() {
    local n
    n=$(grep -Fxc -- "$2" "$1" || true)
    [[ $n -eq $3 ]] || fail "expected '$2' $3 times in $(basename "$1"), found it $n times"
}

expect_empty() { [[ ! -s $1 ]] || fail "expected $(basename "$1") to be empty"; }
expect_folder() { [[ -d $1 ]] || fail "expected the folder $1"; }
expect_file() { [[ -f $1 ]] || fail "expected the file $1"; }
expect_absent() { [[ ! -e $1 ]] || fail "expected nothing at $1"; }

# opened_urls N: waits (up to 10 s) until the stand-in browser has been
# started N times in all; the library starts it without waiting for it.
opened_urls() {
    local tries=0 count
    while count=$(cat "$OPENED" 2>/dev/null | wc -l) && [[ $count -lt $1 && $tries -lt 100 ]]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    [[ $count -eq $1 ]] || fail "the browser was started $count times, expected $1"
}

# ---------------------------------------------------------------- scenario

echo "scenario $(basename "$SCENARIO" .sh) in $S"
# shellcheck source=/dev/null
source "$SCENARIO"
echo "PASS: $(basename "$SCENARIO" .sh)"
