#!/usr/bin/env bash
# Builds both products and runs every test.
#
#   tools/test-all.sh
#
# On a fresh Debian 12 machine it first installs what the build and the tests
# need (as root, or through sudo). A machine that has it all skips apt
# entirely, so a second run only builds incrementally and tests.
#
# Steps:
#   1. packages   the Debian packages below, installed when one is missing
#   2. windows    HScoreDll.dll and the Wine host: preset "windows", build/windows
#                 (32-bit), and preset "windows64", build/windows64 (64-bit)
#   3. linux      libHScoreDll.so and the tests: preset "linux", build/linux,
#                 told where the Windows builds are (HSCORE_WINDOWS_BUILD_DIR,
#                 HSCORE_WINDOWS64_BUILD_DIR) so that its ctest also runs the
#                 Wine tests of both DLLs
#   4. sanitizer  libHScoreDll.so, the tests and the fuzz targets built with
#                 clang, AddressSanitizer and UndefinedBehaviorSanitizer:
#                 preset "linux-asan", build/linux-asan
#   5. test       ctest over build/linux, which also makes the release
#                 packages of the three trees with cpack and consumes each of them
#                 (tests/package; as root it installs and purges the .debs)
#   6. sanitizer tests  ctest over build/linux-asan (its test preset: leak
#                 detection on, the first sanitizer report fatal), which also
#                 runs every fuzz target for 60 seconds (fuzz/README.md)
# It exits non-zero when anything fails, after both test runs.
#
# The steps are functions, and the script runs them only when executed, so
# that another command (tools/demo.sh) can source this file and
# reuse the set-up and build steps.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINDOWS_BUILD_DIR=$ROOT/build/windows
WINDOWS64_BUILD_DIR=$ROOT/build/windows64
LINUX_BUILD_DIR=$ROOT/build/linux
ASAN_BUILD_DIR=$ROOT/build/linux-asan
JOBS=$(nproc)

# What building and testing need. Names with an architecture suffix are
# foreign-architecture packages (Wine's 32-bit part). libz-mingw-w64-dev
# holds zlib for both mingw-w64 compilers.
BUILD_PACKAGES=(
    cmake g++ make binutils
    zlib1g-dev libssl-dev libgtest-dev libbenchmark-dev libxxhash-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
    llvm    # llvm-dlltool: the DLL's import library for MSVC linkers
    clang libclang-rt-14-dev    # the sanitizer build and its fuzz targets
    # the score server (server/)
    libboost1.81-dev libboost-url1.81-dev libboost-json1.81-dev
    libpugixml-dev libsqlite3-dev libpq-dev libtomlplusplus-dev libsodium-dev
)
TEST_PACKAGES=(
    wine wine32:i386 wine64 xvfb xauth    # wine64: the loader of 64-bit programs
    strace    # the real-system tests watch what the library writes, and the server's system calls
    groff-base man-db    # the manual pages formatted and shown (tests/docs, tests/package)
    lld    # lld-link: a game linked as MSVC links it (tests/install)
    pkgconf    # pkg-config: a game built against HScoreDll.pc (tests/install)
    chromium python3 openssl    # the pages in a real browser (tests/browser)
    firefox-esr    # the moderators' console in Firefox too (tests/browser)
    postgresql    # the score server's tests against a real PostgreSQL server
    abigail-tools    # abidiff: the ABI of libHScoreDll.so against its baseline (tests/abi)
    # the release packages (tests/package): the .debs' dependencies
    # (dpkg-shlibdeps), the zip unpacked, the server package's user and unit
    dpkg-dev unzip adduser systemd
)

STARTED=$SECONDS
CURRENT_STEP=start

step() {
    CURRENT_STEP=$*
    printf '\n==> %s (%ds)\n' "$*" $((SECONDS - STARTED))
}

# A failing step ends the script through set -e; say which one it was.
report_failure() {
    local rc=$?
    [[ $rc -eq 0 ]] || echo "test-all: failed in step '$CURRENT_STEP' (exit status $rc)" >&2
}

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "test-all: need root (or sudo) to run: $*" >&2
        return 1
    fi
}

installed() { [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) == ii* ]]; }

# ensure_packages NAME...: installs those of the NAMEs that are missing; runs
# apt only when there are some.
ensure_packages() {
    local missing=() name
    for name in "$@"; do
        installed "$name" || missing+=("$name")
    done
    if [[ ${#missing[@]} -eq 0 ]]; then
        echo "all ${#} packages are installed"
        return 0
    fi
    echo "installing: ${missing[*]}"
    local arch
    for name in "${missing[@]}"; do
        [[ $name == *:* ]] || continue
        arch=${name##*:}
        if [[ $arch != "$(dpkg --print-architecture)" ]] &&
            ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            as_root dpkg --add-architecture "$arch"
        fi
    done
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

build_windows() {
    (cd "$ROOT" && cmake --preset windows)
    cmake --build "$WINDOWS_BUILD_DIR" -j "$JOBS"
}

build_windows64() {
    (cd "$ROOT" && cmake --preset windows64)
    cmake --build "$WINDOWS64_BUILD_DIR" -j "$JOBS"
}

build_linux() {
    (cd "$ROOT" && cmake --preset linux -DHSCORE_WINDOWS_BUILD_DIR="$WINDOWS_BUILD_DIR" \
        -DHSCORE_WINDOWS64_BUILD_DIR="$WINDOWS64_BUILD_DIR")
    cmake --build "$LINUX_BUILD_DIR" -j "$JOBS"
}

build_asan() {
    (cd "$ROOT" && cmake --preset linux-asan)
    cmake --build "$ASAN_BUILD_DIR" -j "$JOBS"
}

# The closing summary of the ctest run whose output is in log file $1.
ctest_summary() { sed -n -e '/tests passed, .* tests failed out of/,$p' "$1"; }

# run_tests [DIR]: ctest over the build in DIR (build/linux when none is
# given), its closing summary repeated last. The sanitizer build runs with its
# test preset, which sets the sanitizers' options.
run_tests() {
    local dir=${1:-$LINUX_BUILD_DIR} rc=0
    local log=$dir/ctest.log tests=(--test-dir "$dir")
    [[ $dir != "$ASAN_BUILD_DIR" ]] || tests=(--preset linux-asan)
    (cd "$ROOT" && ctest "${tests[@]}" --output-on-failure -j 2 --timeout 600) 2>&1 |
        tee "$log" || rc=$?
    echo
    echo "==> ctest summary ($dir)"
    ctest_summary "$log"
    return "$rc"
}

main() {
    trap report_failure EXIT
    cd "$ROOT"
    step "packages"
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    step "windows build ($WINDOWS_BUILD_DIR)"
    build_windows
    step "64-bit windows build ($WINDOWS64_BUILD_DIR)"
    build_windows64
    step "linux build ($LINUX_BUILD_DIR)"
    build_linux
    step "sanitizer build ($ASAN_BUILD_DIR)"
    build_asan
    step "tests"
    local rc=0
    run_tests || rc=$?
    step "sanitizer tests and fuzz smoke"
    run_tests "$ASAN_BUILD_DIR" || rc=$?
    printf '\n==> finished in %ds\n' $((SECONDS - STARTED))
    printf '\n==> ctest summary (%s)\n' "$LINUX_BUILD_DIR"
    ctest_summary "$LINUX_BUILD_DIR/ctest.log"
    printf '\n==> ctest summary (%s)\n' "$ASAN_BUILD_DIR"
    ctest_summary "$ASAN_BUILD_DIR/ctest.log"
    return "$rc"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    main "$@"
fi
