#!/usr/bin/env bash
# Builds and runs the demo game "Star Miner" (examples/), a small C game that
# keeps its high scores with HScoreDll.
#
#   tools/demo.sh          with libHScoreDll.so, natively on Linux
#   tools/demo.sh --wine   the same games with HScoreDll.dll under Wine
#
# On a fresh Debian 12 machine it first installs what it needs (as root, or
# through sudo; apt runs only when a package is missing). Then it builds the
# library (preset "linux", or "windows" for --wine), builds the demo against
# it in build/demo/<linux|windows> and runs it from its folder, game/. The
# demo plays a few games, prints the high-score table and opens the send page
# in the browser; without a display it says where the page file is. The
# table is kept in the user's usual data folder (README, "Where files live"),
# so the next run starts by showing it.
#
# Under Wine the demo uses the prefix that WINEPREFIX names, or else one of its
# own, ${XDG_DATA_HOME:-~/.local/share}/hscore-demo/wine (32-bit, made on the
# first run).
#
# Exit status: that of the demo; non-zero also when a step before it fails.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The package lists and the helpers ensure_packages and step.
# shellcheck source=tools/test-all.sh
source "$ROOT/tools/test-all.sh"

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//'
}

PLATFORM=linux
case "${1-}" in
    "") ;;
    --wine) PLATFORM=windows ;;
    -h | --help) usage; exit 0 ;;
    *) echo "demo: unknown option '$1' (see tools/demo.sh --help)" >&2; exit 2 ;;
esac
if [[ $# -gt 1 ]]; then
    echo "demo: one option at most (see tools/demo.sh --help)" >&2
    exit 2
fi

DEMO_DIR=$ROOT/build/demo/$PLATFORM
LOG=$ROOT/build/demo/build-$PLATFORM.log
WINE_PACKAGES=(wine wine32:i386)

# quietly LABEL COMMAND...: runs a build command with its output in $LOG;
# when it fails, shows the end of the log and fails.
quietly() {
    local label=$1
    shift
    if ! "$@" >>"$LOG" 2>&1; then
        echo "demo: $label failed; the end of $LOG:" >&2
        tail -n 30 "$LOG" >&2
        return 1
    fi
}

build() {
    local preset=$1 library_dir=$ROOT/build/$1
    mkdir -p "$(dirname "$LOG")"
    : >"$LOG"
    echo "building HScoreDll (preset $preset) and the demo; log: $LOG"
    quietly "configuring preset $preset" cmake --preset "$preset"
    quietly "building the library" cmake --build "$library_dir" -j "$JOBS" --target HScoreDll hscore_page_images
    local toolchain=()
    [[ $preset != windows ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake")
    quietly "configuring the demo" cmake -S "$ROOT/examples" -B "$DEMO_DIR" ${toolchain[@]+"${toolchain[@]}"} \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHSCORE_LIBRARY_DIR="$library_dir"
    quietly "building the demo" cmake --build "$DEMO_DIR" -j "$JOBS"
}

have_display() { [[ -n ${DISPLAY-} || -n ${WAYLAND_DISPLAY-} ]]; }

run_linux() {
    cd "$DEMO_DIR/game"
    ./hscore-demo
}

run_wine() {
    export WINEPREFIX=${WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/hscore-demo/wine}
    export WINEDEBUG=${WINEDEBUG:--all}
    # No Mono or Gecko installers (their dialogs would wait for an answer)
    # and no menu entries; without a display no browser either.
    local overrides="mscoree,mshtml=;winemenubuilder.exe=d"
    have_display || overrides+=";winebrowser.exe=d"
    export WINEDLLOVERRIDES=$overrides
    if [[ ! -e $WINEPREFIX/system.reg ]]; then
        echo "making the Wine prefix $WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        quietly "making the Wine prefix" env WINEARCH=win32 wineboot -i
        quietly "making the Wine prefix" wineserver -w
    fi
    cd "$DEMO_DIR/game"
    # Wine writes the program's line ends as CR LF.
    local rc=0
    wine ./hscore-demo.exe | tr -d '\r' || rc=${PIPESTATUS[0]}
    return "$rc"
}

# A step that fails ends the script through set -e; say which one it was.
demo_failure() {
    local rc=$?
    [[ $rc -eq 0 ]] || echo "demo: failed in step '$CURRENT_STEP' (exit status $rc)" >&2
}

main() {
    trap demo_failure EXIT
    cd "$ROOT"
    step "packages"
    if [[ $PLATFORM == windows ]]; then
        ensure_packages "${BUILD_PACKAGES[@]}" "${WINE_PACKAGES[@]}"
    else
        ensure_packages "${BUILD_PACKAGES[@]}"
    fi
    step "build"
    build "$PLATFORM"
    step "demo ($PLATFORM)"
    # The demo's own failures speak for themselves.
    trap - EXIT
    if [[ $PLATFORM == windows ]]; then run_wine; else run_linux; fi
}

main
