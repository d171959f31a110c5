#!/usr/bin/env bash
# Builds the benchmarks with the shipped Linux build type (RelWithDebInfo) and
# runs them; arguments go to the benchmark program (e.g.
# --benchmark_filter=Checksum). The build folder is build/bench in the source
# tree unless HSCORE_BENCH_BUILD_DIR names another.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${HSCORE_BENCH_BUILD_DIR:-$source_dir/build/bench}
mkdir -p "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHSCORE_BUILD_BENCHMARKS=ON > "$build_dir/bench-configure.log" 2>&1 ||
    { cat "$build_dir/bench-configure.log"; exit 1; }
cmake --build "$build_dir" -j2 --target hscore_bench > "$build_dir/bench-build.log" 2>&1 ||
    { tail -50 "$build_dir/bench-build.log"; exit 1; }
exec "$build_dir/bench/hscore_bench" "$@"
