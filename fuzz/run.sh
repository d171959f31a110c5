#!/usr/bin/env bash
# Runs one fuzz target for a given time.
#
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#   fuzz/run.sh all SECONDS                 every target in turn, SECONDS each
#
# TARGET is one of score_file, game_file, settings_text, template_expander,
# tool_dump, tool_verify_packet, score_report, server_request (see fuzz/README.md). The targets come from the
# sanitizer tree (preset linux-asan, build/linux-asan; another with
# HSCORE_FUZZ_BUILD_DIR). The run starts from the committed seeds in
# fuzz/corpus/TARGET and keeps what it finds in BUILD/fuzz/work/TARGET, so a
# later run goes on from there; a crashing input lands in
# BUILD/fuzz/artifacts/TARGET/ and makes the script fail. The last lines of
# the output give the number of executions.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${HSCORE_FUZZ_BUILD_DIR:-$ROOT/build/linux-asan}

if [[ $# -lt 2 ]]; then
    sed -n '2,15p' "${BASH_SOURCE[0]}" >&2
    exit 2
fi
TARGET=$1
SECONDS_TO_RUN=$2
shift 2

if [[ $TARGET == all ]]; then
    rc=0
    found=0
    for binary in "$BUILD"/fuzz/fuzz_*; do
        t=${binary##*/fuzz_}
        [[ -x $binary && $t != make_seeds ]] || continue
        found=1
        "${BASH_SOURCE[0]}" "$t" "$SECONDS_TO_RUN" "$@" || rc=1
    done
    if [[ $found -eq 0 ]]; then
        echo "fuzz/run.sh: no fuzz targets in $BUILD/fuzz: cmake --preset linux-asan && cmake --build build/linux-asan" >&2
        exit 2
    fi
    exit "$rc"
fi

BINARY=$BUILD/fuzz/fuzz_$TARGET
SEEDS=$ROOT/fuzz/corpus/$TARGET
WORK=$BUILD/fuzz/work/$TARGET
ARTIFACTS=$BUILD/fuzz/artifacts/$TARGET
if [[ ! -x $BINARY ]]; then
    echo "fuzz/run.sh: $BINARY is missing: cmake --preset linux-asan && cmake --build build/linux-asan" >&2
    exit 2
fi
mkdir -p "$WORK" "$ARTIFACTS"

# Leaks count as findings; a sanitizer report ends the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "==> fuzz $TARGET for ${SECONDS_TO_RUN}s (corpus $WORK, seeds $SEEDS)"
"$BINARY" -max_total_time="$SECONDS_TO_RUN" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACTS/" "$@" "$WORK" "$SEEDS"
