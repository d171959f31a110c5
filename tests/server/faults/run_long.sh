#!/usr/bin/env bash
# The long fault runs of hscore-server (CI runs short ones under ctest):
#
#   tests/server/faults/run_long.sh [BUILD_DIR [KILLS [OUTAGES [PACKETS]]]]
#
# BUILD_DIR  a configured and built Linux tree (default build/linux)
# KILLS      SIGKILLs under load, on SQLite and then on PostgreSQL (default 100)
# OUTAGES    PostgreSQL stops and starts under load (default 10; the freeze and
#            the full disk as often)
# PACKETS    packets per round of two and four instances (default 2000)
#
# Needs root (or the PostgreSQL user hscore-test) like the ctest runs; the
# full-disk run needs root for its mount. Scratch folders go under
# BUILD_DIR/faults-long. Exit status: 0 when every run passed.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/linux}" && pwd)
KILLS=${2:-100}
OUTAGES=${3:-10}
PACKETS=${4:-2000}
GLB=$(sed -n 's/^HSCORE_GLB_CFG_PATH:STRING=//p' "$BUILD/CMakeCache.txt")
ARGS=(--server "$BUILD/server/hscore-server" --host "$BUILD/tests/system/hscore_host"
      --demo "$BUILD/examples/game/hscore-demo" --glb-cfg-path "$GLB")
SCRATCH=$BUILD/faults-long
failed=0
run() {
    local name=$1
    shift
    echo "=== $name"
    set +e
    python3 "$HERE/server_faults.py" "${ARGS[@]}" --scratch "$SCRATCH/$name" "$@" | grep -v '^    \|^--- \|: port [0-9]*$'
    local status=${PIPESTATUS[0]}
    set -e
    [[ $status -eq 0 || $status -eq 77 ]] || failed=1
}
run instances --packets "$PACKETS" instances 2,4
run kills-sqlite kills sqlite "$KILLS"
run kills-postgres kills postgres "$KILLS"
run outage outage "$OUTAGES"
run freeze freeze "$OUTAGES"
run full-disk full-disk "$OUTAGES"
exit $failed
