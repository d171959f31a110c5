#!/usr/bin/env bash
# Builds and runs the demo game "Star Miner" (examples/), a small C game that
# keeps its high scores with HScoreDll, and takes its table the whole road
# to the online high-score list of the score server.
#
#   tools/demo.sh          with libHScoreDll.so, natively on Linux
#   tools/demo.sh --wine   the same games with HScoreDll.dll under Wine
#
# On a fresh Debian 12 machine it first installs what it needs (as root, or
# through sudo; apt runs only when a package is missing). Then it builds the
# library, hscore-server and the hscore tool in build/demo/linux-tree (for
# --wine the DLL in build/demo/windows-tree too), with the library's home
# address set to the demo's server, http://127.0.0.1:PORT, and the demo
# against that library in build/demo/<linux|windows>. Real builds keep their
# own home address; only these trees point at the demo's server.
#
# The run (tools/demo_road.py): hscore-server starts on 127.0.0.1:PORT with
# its configuration and the SQLite file in the demo's data folder,
# ${XDG_DATA_HOME:-~/.local/share}/hscore-demo/server (PORT is kept there
# and chosen again when it is taken). It prints the online tables the
# server holds, plays a few games, which print the local high-score table,
# and submits the table: with a display the send page opens in the browser
# and the player presses "Send" there; without one headless Chromium opens
# the page and presses "Send". Then it prints the server's answer and the
# online list, the best result of each player in each mode, as tables; on a
# terminal it serves the list at its address until Enter is pressed, then
# stops the server and says how to start it again. The local table is kept
# in the user's usual data folder (README, "Where files live"), so the next
# run starts with both tables. Under Wine the prefix sends with the machine
# identifier of the native runs, so that the server counts one machine.
#
# Under Wine the demo uses the prefix that WINEPREFIX names, or else one of its
# own, ${XDG_DATA_HOME:-~/.local/share}/hscore-demo/wine (32-bit, made on the
# first run).
#
# HSCORE_DEMO_BUILD_DIR moves the build folders (default build/demo);
# HSCORE_DEMO_HEADLESS=1 has headless Chromium press "Send" even with a
# display.
#
# Exit status: that of the demo; non-zero also when a step before it fails
# or the table does not reach the server.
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

BUILD_ROOT=${HSCORE_DEMO_BUILD_DIR:-$ROOT/build/demo}
DEMO_DIR=$BUILD_ROOT/$PLATFORM
LINUX_TREE=$BUILD_ROOT/linux-tree
WINDOWS_TREE=$BUILD_ROOT/windows-tree
LOG=$BUILD_ROOT/build-$PLATFORM.log
DATA=${XDG_DATA_HOME:-$HOME/.local/share}/hscore-demo/server
WINE_PACKAGES=(wine wine32:i386)
# The road's script; the browser that presses Send without a display is
# added in main.
ROAD_PACKAGES=(python3)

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

# port_free PORT: whether the server could listen on 127.0.0.1:PORT.
port_free() {
    python3 - "$1" <<'PY' 2>/dev/null
import socket, sys
probe = socket.socket()
probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
probe.bind(("127.0.0.1", int(sys.argv[1])))
PY
}

# The server's port: the one of the last run while it is free, else a new
# free one (and the library is built again with it).
choose_port() {
    mkdir -p "$DATA"
    PORT=$(cat "$DATA/port" 2>/dev/null || true)
    if [[ ! $PORT =~ ^[0-9]+$ ]] || ! port_free "$PORT"; then
        PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        echo "$PORT" >"$DATA/port"
    fi
    HOME_URL=http://127.0.0.1:$PORT
}

# tree PRESET FOLDER TARGET...: configures a tree of the library's build
# whose home address is the demo's server, and builds the targets.
tree() {
    local preset=$1 folder=$2
    shift 2
    quietly "configuring preset $preset" cmake --preset "$preset" -B "$folder" \
        -DHSCORE_GLB_HOME_URL="$HOME_URL" -DHSCORE_BUILD_TESTS=OFF -DHSCORE_BUILD_BENCHMARKS=OFF
    quietly "building $*" cmake --build "$folder" -j "$JOBS" --target "$@"
}

build() {
    mkdir -p "$(dirname "$LOG")"
    : >"$LOG"
    echo "building HScoreDll, hscore-server and the demo for $HOME_URL; log: $LOG"
    tree linux "$LINUX_TREE" HScoreDll hscore_page_images hscore-server hscore
    local library_dir=$LINUX_TREE toolchain=()
    if [[ $PLATFORM == windows ]]; then
        tree windows "$WINDOWS_TREE" HScoreDll hscore_page_images
        library_dir=$WINDOWS_TREE
        toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake")
    fi
    quietly "configuring the demo" cmake -S "$ROOT/examples" -B "$DEMO_DIR" ${toolchain[@]+"${toolchain[@]}"} \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHSCORE_LIBRARY_DIR="$library_dir"
    quietly "building the demo" cmake --build "$DEMO_DIR" -j "$JOBS"
}

# road PROGRAM LIBRARY COMMAND...: the server, the game, the post and the
# online list (tools/demo_road.py).
road() {
    local program=$1 library=$2 headless=()
    shift 2
    [[ ${HSCORE_DEMO_HEADLESS-} != 1 ]] || headless=(--headless)
    # The server checks the posts with the salt the library was built with.
    local tree=$LINUX_TREE
    [[ $PLATFORM != windows ]] || tree=$WINDOWS_TREE
    python3 "$ROOT/tools/demo_road.py" --server "$LINUX_TREE/server/hscore-server" \
        --hscore "$LINUX_TREE/tools/hscore" --data "$DATA" --home-url "$HOME_URL" \
        --salt-file "$tree/upload-salt" \
        --program "$program" --library "$library" ${headless[@]+"${headless[@]}"} -- "$@"
}

have_display() { [[ -n ${DISPLAY-} || -n ${WAYLAND_DISPLAY-} ]]; }

run_linux() {
    cd "$DEMO_DIR/game"
    road "$PWD/hscore-demo" "$PWD/libHScoreDll.so" ./hscore-demo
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
    # The road reads the program's CR LF line ends as Linux ones.
    road "$PWD/hscore-demo.exe" "$PWD/HScoreDll.dll" wine ./hscore-demo.exe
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
    if ! have_display || [[ ${HSCORE_DEMO_HEADLESS-} == 1 ]]; then ROAD_PACKAGES+=(chromium); fi
    if [[ $PLATFORM == windows ]]; then
        ensure_packages "${BUILD_PACKAGES[@]}" "${ROAD_PACKAGES[@]}" "${WINE_PACKAGES[@]}"
    else
        ensure_packages "${BUILD_PACKAGES[@]}" "${ROAD_PACKAGES[@]}"
    fi
    step "build"
    choose_port
    build
    step "demo ($PLATFORM)"
    # The demo's own failures speak for themselves.
    trap - EXIT
    if [[ $PLATFORM == windows ]]; then run_wine; else run_linux; fi
}

main
