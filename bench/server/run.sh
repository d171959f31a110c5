#!/usr/bin/env bash
# The score server's throughput under wrk (see bench/README.md, "The score
# server"): builds hscore-server and hscore_packet_rate (RelWithDebInfo) in
# build/bench-server, or $HSCORE_BENCH_BUILD_DIR, with the prefill and the
# bare insert, and runs throughput.py; arguments go to it (e.g. --seconds 5
# --engines sqlite --prefill 0). Installs what is missing of the build's
# packages, wrk, postgresql and nginx (as tools/test-all.sh does); loopback
# only; about 20 minutes with the boards' prefill of a million packets.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The package lists and ensure_packages.
# shellcheck source=tools/test-all.sh
source "$source_dir/tools/test-all.sh"
ensure_packages "${BUILD_PACKAGES[@]}" wrk postgresql nginx
build_dir=${HSCORE_BENCH_BUILD_DIR:-$source_dir/build/bench-server}
mkdir -p "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHSCORE_BUILD_BENCHMARKS=ON > "$build_dir/bench-configure.log" 2>&1 ||
    { cat "$build_dir/bench-configure.log"; exit 1; }
cmake --build "$build_dir" -j"${HSCORE_BENCH_JOBS:-4}" --target hscore-server hscore_packet_rate \
      hscore_bench_prefill hscore_bare_insert \
      > "$build_dir/bench-build.log" 2>&1 ||
    { tail -50 "$build_dir/bench-build.log"; exit 1; }
exec python3 "$source_dir/bench/server/throughput.py" --build "$build_dir" "$@"
