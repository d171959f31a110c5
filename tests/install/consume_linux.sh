#!/usr/bin/env bash
# Builds the demo game (examples/) against an installed HScoreDll, as a
# game's own build would, and plays it.
#
#   consume_linux.sh PREFIX MODE SCRATCH
#
# PREFIX is the install prefix (a `cmake --install` tree, an unpacked
# archive, /usr for the packages), MODE `cmake` (find_package(HScoreDll 1)
# with CMAKE_PREFIX_PATH=PREFIX) or `pkg-config` (HScoreDll.pc of PREFIX
# alone). SCRATCH is emptied and then holds the demo's build folder and the
# runs, so nothing outside it is written.
#
# Checked: the build found the package, the header and the library of
# PREFIX and no other; the program needs the library by its SONAME, and its
# game folder holds PREFIX's library under that name and PREFIX's images
# (hscore_ship of the CMake package, or the demo's own copy); its run path
# is $ORIGIN, so that the folder moved elsewhere runs on the library beside
# the program and plays as examples/tests/demo_runs.sh expects. With
# pkg-config the demo is also built by hand as the README says (the .pc's
# shipldflags), shipped in one folder and played the same way.
set -euo pipefail

if [[ $# -ne 3 || ( $2 != cmake && $2 != pkg-config ) ]]; then
    echo "usage: $0 PREFIX cmake|pkg-config SCRATCH" >&2
    exit 64
fi
PREFIX=$(cd "$1" && pwd -P)
MODE=$2
S=$3
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_folder "$S"
B=$S/build

fail() {
    echo "FAIL ($MODE, $PREFIX): $*" >&2
    exit 1
}

# The library's folder below PREFIX (lib, or lib/<multiarch> under /usr).
libdir=
for dir in "$PREFIX"/lib "$PREFIX"/lib/*-linux-gnu "$PREFIX"/lib64; do
    if [[ -e $dir/libHScoreDll.so ]]; then
        libdir=$dir
        break
    fi
done
[[ -n $libdir ]] || fail "no libHScoreDll.so below $PREFIX/lib"
header=$PREFIX/include/HScoreDll.h
[[ -f $header ]] || fail "no $header"

configure=(cmake -S "$SOURCE_ROOT/examples" -B "$B" -DCMAKE_BUILD_TYPE=Release)
if [[ $MODE == cmake ]]; then
    configure+=(-DCMAKE_PREFIX_PATH="$PREFIX")
    env=()
else
    [[ -f $libdir/pkgconfig/HScoreDll.pc ]] || fail "no $libdir/pkgconfig/HScoreDll.pc"
    configure+=(-DHSCORE_USE_PKG_CONFIG=ON)
    # PREFIX's HScoreDll.pc and nothing from the system's search path.
    env=(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH=)
fi
env ${env[@]+"${env[@]}"} "${configure[@]}" >"$S/configure.log" 2>&1 ||
    { cat "$S/configure.log" >&2; fail "the demo does not configure"; }
cmake --build "$B" -j 2 >"$S/build.log" 2>&1 || { cat "$S/build.log" >&2; fail "the demo does not build"; }

if [[ $MODE == cmake ]]; then
    package_dir=$(sed -n 's/^HScoreDll_DIR:PATH=//p' "$B/CMakeCache.txt")
    [[ $(cd "$package_dir" && pwd -P) == "$libdir"/cmake/HScoreDll ]] ||
        fail "find_package took the package in '$package_dir', not the one of $libdir/cmake/HScoreDll"
fi
# The compiler read PREFIX's header (its dependency files name it).
grep -rqF -- "$header" "$B"/CMakeFiles/hscore_demo.dir/*.d ||
    fail "the demo was not compiled against $header"

game=$B/game
needed=$(readelf -d -W "$game/hscore-demo" | sed -n 's/.*(NEEDED).*\[\(libHScoreDll[^]]*\)\]$/\1/p')
soname=$(readelf -d -W "$libdir/libHScoreDll.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[[ -n $soname && $needed == "$soname" ]] || fail "the program needs '$needed', the library's SONAME is '$soname'"
cmp -s -- "$game/$soname" "$libdir/libHScoreDll.so" || fail "the game folder's $soname is not $libdir's library"
images=$PREFIX/share/HScoreDll/KRHSImages
[[ -d $images ]] || fail "no $images"
diff -r -- "$images" "$game/KRHSImages" >/dev/null || fail "the game folder's KRHSImages are not $images"

# ships_in_one_folder FOLDER WHAT: the game folder FOLDER, moved elsewhere,
# runs on the library beside its program (its run path is $ORIGIN), then
# plays.
ships_in_one_folder() {
    local folder=$1 what=$2 moved
    readelf -d -W "$folder/hscore-demo" | grep -E '\((RUNPATH|RPATH)\)' | grep -qF '[$ORIGIN' ||
        fail "$what: the program's run path does not start with \$ORIGIN"
    moved=$S/elsewhere/$what
    mkdir -p "$(dirname "$moved")"
    mv -- "$folder" "$moved"
    LD_TRACE_LOADED_OBJECTS=1 "$moved/hscore-demo" | grep -qF "$soname => $moved/$soname " ||
        fail "$what: the moved program does not load the $soname beside it"
    bash "$SOURCE_ROOT/examples/tests/demo_runs.sh" "$moved/hscore-demo" "$S/runs-$what" >"$S/runs-$what.log" 2>&1 ||
        { cat "$S/runs-$what.log" >&2; fail "$what: the demo built against $PREFIX does not play"; }
}

if [[ $MODE == pkg-config ]]; then
    # By hand as well, as the README and HScoreDll.pc say: the link flag of
    # the .pc, the library under its SONAME and the images beside the
    # program, and the signed settings file the build made.
    hand=$S/by-hand/game
    mkdir -p "$hand"
    read -ra pc_flags <<<"$(env "${env[@]}" pkg-config --cflags --libs HScoreDll)"
    read -ra ship_flags <<<"$(env "${env[@]}" pkg-config --variable=shipldflags HScoreDll)"
    [[ ${ship_flags[*]} == '-Wl,-rpath,$ORIGIN' ]] || fail "HScoreDll.pc's shipldflags are '${ship_flags[*]}'"
    cc -std=c11 -O2 -o "$hand/hscore-demo" "$SOURCE_ROOT"/examples/{demo_game,demo_settings,demo_system,star_miner}.c \
        "${pc_flags[@]}" "${ship_flags[@]}" -ldl || fail "the demo does not build by hand"
    cp -- "$libdir/libHScoreDll.so" "$hand/$soname"
    cp -R -- "$(env "${env[@]}" pkg-config --variable=imagesdir HScoreDll)" "$hand/KRHSImages"
    cp -- "$game"/HScoreDll.ini "$game"/HScoreDll.ini.crc "$hand/"
    ships_in_one_folder "$hand" by-hand
fi
ships_in_one_folder "$game" "$MODE"
echo "PASS: the demo built with $MODE against $PREFIX plays, its folder moved elsewhere"
