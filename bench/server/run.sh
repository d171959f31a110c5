#!/usr/bin/env bash
# The score server's throughput under wrk (see bench/README.md, "The score
# server"): builds hscore-server and hscore_packet_rate (RelWithDebInfo) in
# build/bench-server, or $HSCORE_BENCH_BUILD_DIR, and runs throughput.py;
# arguments go to it (e.g. --seconds 5 --engines sqlite). Installs what is
# missing of the build's packages, wrk and postgresql (as tools/test-all.sh
# does); loopback only; about 4 minutes.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The package lists and ensure_packages.
# shellcheck source=tools/test-all.sh
source "$source_dir/tools/test-all.sh"
ensure_packages "${BUILD_PACKAGES[@]}" wrk postgresql
build_dir=${HSCORE_BENCH_BUILD_DIR:-$source_dir/build/bench-server}
mkdir -p "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHSCORE_BUILD_BENCHMARKS=ON > "$build_dir/bench-configure.log" 2>&1 ||
    { cat "$build_dir/bench-configure.log"; exit 1; }
cmake --build "$build_dir" -j"${HSCORE_BENCH_JOBS:-4}" --target hscore-server hscore_packet_rate \
      > "$build_dir/bench-build.log" 2>&1 ||
    { tail -50 "$build_dir/bench-build.log"; exit 1; }
exec python3 "$source_dir/bench/server/throughput.py" --build "$build_dir" "$@"
