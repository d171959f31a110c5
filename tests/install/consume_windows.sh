#!/usr/bin/env bash
# Uses an installed Windows HScoreDll as a game developer does and runs the
# result under Wine.
#
#   consume_windows.sh PREFIX mingw|msvc SCRATCH
#
# PREFIX is a Windows install of HScoreDll (`cmake --install` of a Windows
# tree, or the unpacked win32 or win64 archive); its DLL's machine (x86 or
# x86-64) chooses the compilers and the Wine prefix. SCRATCH is emptied and
# holds the builds and the game folders. The Wine prefix is $WINEPREFIX when
# set (made when the folder does not exist, 32-bit or 64-bit as the DLL),
# else SCRATCH/wine.
#
# Both ways first check the files of PREFIX. Then:
#   mingw  the demo game (examples/) configured on its own with the mingw-w64
#          toolchain file that PREFIX carries (lib/cmake/HScoreDll/
#          mingw-i686.cmake or mingw-x86_64.cmake) and CMAKE_PREFIX_PATH=
#          PREFIX, so that find_package(HScoreDll) finds
#          PREFIX/lib/cmake/HScoreDll, and compiled by hand with the flags of
#          PREFIX/lib/pkgconfig/HScoreDll.pc; each built and run: it plays,
#          prints its table and writes its send page; configured with the
#          other machine's toolchain, find_package refuses the package;
#   msvc   tests/install/msvc_host.c compiled for the MSVC ABI (no C
#          runtime, no SDK header) and linked by lld-link against
#          PREFIX/lib/HScoreDll.lib (not the mingw import library) and a
#          kernel32.lib that llvm-dlltool makes from tests/install/kernel32.def:
#          once by hand (clang --target=i686-pc-windows-msvc or
#          x86_64-pc-windows-msvc) and once as a CMake project (msvc_game/:
#          clang-cl, find_package(HScoreDll)); each must import every function
#          it calls by name from HScoreDll.dll and print the results a game
#          expects.
# Exit status 0 when all passed, 1 on a failure, 64 for a usage error.
set -euo pipefail

if [[ $# -ne 3 || ( $2 != mingw && $2 != msvc ) ]]; then
    echo "usage: $0 PREFIX mingw|msvc SCRATCH" >&2
    exit 64
fi
PREFIX=$(cd "$1" && pwd)
WAY=$2
S=$3
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_folder "$S"

tool() {
    local name
    for name in "$@"; do
        command -v "$name" && return 0
    done
    fail "none of $* is installed"
}
CMAKE=$(tool cmake)
WINE=$(tool wine)

# ------------------------------------------------------------ the install

echo "--- files of $PREFIX"
(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) | tee "$S/files"
for file in bin/HScoreDll.dll lib/libHScoreDll.dll.a lib/HScoreDll.lib lib/HScoreDll.def \
    include/HScoreDll.h lib/cmake/HScoreDll/HScoreDllConfig.cmake \
    lib/cmake/HScoreDll/HScoreDllConfigVersion.cmake lib/cmake/HScoreDll/HScoreDllTargets.cmake; do
    grep -Fxq "$file" "$S/files" || fail "$PREFIX has no $file"
done
for image in "$SOURCE_ROOT"/KRHSImages/*; do
    cmp -s "$image" "$PREFIX/bin/KRHSImages/$(basename "$image")" ||
        fail "$PREFIX/bin/KRHSImages/$(basename "$image") is missing or differs from the source's"
done
! grep -E '\.exe$' "$S/files" || fail "a Windows install ships no program"

# The DLL's machine, from its PE header (the offset of the header at 0x3c,
# the machine field after its signature).
pe_offset=$(od -An -tu4 -j60 -N4 "$PREFIX/bin/HScoreDll.dll" | tr -d ' ')
case $(od -An -tx2 -j$((pe_offset + 4)) -N2 "$PREFIX/bin/HScoreDll.dll" | tr -d ' ') in
014c) ARCH=i686 BITS=32 OTHER_ARCH=x86_64 WINE_ARCH=win32 DLLTOOL_MACHINE=i386 ;;
8664) ARCH=x86_64 BITS=64 OTHER_ARCH=i686 WINE_ARCH=win64 DLLTOOL_MACHINE=i386:x86-64 ;;
*) fail "$PREFIX/bin/HScoreDll.dll is neither an x86 nor an x86-64 DLL" ;;
esac
TOOLCHAIN=$PREFIX/lib/cmake/HScoreDll/mingw-$ARCH.cmake
[[ -f $TOOLCHAIN ]] || fail "$PREFIX has no lib/cmake/HScoreDll/mingw-$ARCH.cmake for its $ARCH DLL"
echo "--- an $ARCH DLL: toolchain $TOOLCHAIN, Wine prefix $WINE_ARCH"

# ------------------------------------------------------------ Wine

export WINEPREFIX=${WINEPREFIX:-$S/wine}
export WINEARCH=$WINE_ARCH WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winebrowser.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -d $WINEPREFIX ]]; then
    "$CMAKE" -DWINE="$WINE" -DWINEBOOT="$(tool wineboot)" -DWINESERVER="$(tool wineserver)" \
        -DPREFIX="$WINEPREFIX" -DWINEARCH="$WINE_ARCH" -P "$SOURCE_ROOT/tests/wine/make_prefix.cmake"
fi

# run_game FOLDER PROGRAM: runs PROGRAM in its game folder under Wine;
# stdout (without carriage returns) in $OUT, the exit status in $RC.
run_game() {
    OUT=$S/$2.out
    RC=0
    (cd "$1" && timeout 120 "$WINE" "./$2") 2>"$S/$2.err" </dev/null | tr -d '\r' >"$OUT" || RC=$?
    echo "--- $2 (exit $RC)"
    sed 's/^/    out| /' "$OUT"
    [[ $RC -eq 0 ]] || { sed 's/^/    err| /' "$S/$2.err" | head -40; fail "$2 exited with $RC"; }
}

expect_line() { grep -Fxq -- "$2" "$1" || fail "expected the line '$2' in $1"; }

# imports_by_name EXE: the functions EXE imports from HScoreDll.dll, as
# "NAME HINT" lines (the hint: the ordinal the import library gave).
imports_by_name() {
    "$(tool llvm-readobj llvm-readobj-14)" --coff-imports "$1" |
        awk '/Name: /{dll=$2} dll=="HScoreDll.dll" && /Symbol: /{gsub(/[()]/, "", $3); print $2, $3}'
}

# ------------------------------------------------------------ mingw

if [[ $WAY == mingw ]]; then
    "$CMAKE" -S "$SOURCE_ROOT/examples" -B "$S/build" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$PREFIX"
    "$CMAKE" --build "$S/build"
    GAME=$S/build/game
    cmp -s "$PREFIX/bin/HScoreDll.dll" "$GAME/HScoreDll.dll" ||
        fail "the game folder does not hold the installed HScoreDll.dll"
    # A game of the other machine finds no suitable package here.
    if "$CMAKE" -S "$SOURCE_ROOT/examples" -B "$S/other-machine" \
        -DCMAKE_TOOLCHAIN_FILE="$SOURCE_ROOT/cmake/mingw-$OTHER_ARCH.cmake" \
        -DCMAKE_PREFIX_PATH="$PREFIX" >"$S/other-machine.log" 2>&1; then
        fail "a $OTHER_ARCH game was configured against the $ARCH install"
    fi
    grep -q "(${BITS}bit)" "$S/other-machine.log" ||
        { cat "$S/other-machine.log"; fail "the $OTHER_ARCH game's configure does not name the ${BITS}-bit package"; }
    # By hand as well, with the compiler and linker flags of HScoreDll.pc,
    # into the same game folder.
    read -ra PC_FLAGS <<<"$(PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig "$(tool pkg-config pkgconf)" \
        --cflags --libs HScoreDll)"
    "$(tool "$ARCH-w64-mingw32-gcc")" -std=c11 -O2 -Wall -Wextra -o "$GAME/hscore-demo-gcc.exe" \
        "$SOURCE_ROOT"/examples/{demo_game,demo_settings,demo_system,star_miner}.c "${PC_FLAGS[@]}" -static-libgcc
    for program in hscore-demo.exe hscore-demo-gcc.exe; do
        [[ -n $(imports_by_name "$GAME/$program") ]] || fail "$program imports nothing of HScoreDll.dll"
        run_game "$GAME" "$program"
        grep -Eq '^Star Miner with HScoreDll: 3 modes, [0-9]+ ranks each$' "$OUT" || fail "the demo did not start"
        expect_line "$OUT" "High scores:"
        expect_line "$OUT" "Open it in a browser and press \"Send\" to post the table."
    done
    echo "PASS: the demo game built with find_package(HScoreDll) and with the flags of HScoreDll.pc runs under Wine"
    exit 0
fi

# ------------------------------------------------------------ msvc

CLANG=$(tool clang clang-14)
LLD_LINK=$(tool lld-link lld-link-14)
DLLTOOL=$(tool llvm-dlltool llvm-dlltool-14)
GAME=$S/game
mkdir -p "$GAME"
KERNEL32_DEF=$SOURCE_ROOT/tests/install/kernel32.def
if [[ $ARCH == x86_64 ]]; then
    # x86-64 has one calling convention: its names carry no @n.
    sed 's/@[0-9]*$//' "$KERNEL32_DEF" >"$S/kernel32-x86_64.def"
    KERNEL32_DEF=$S/kernel32-x86_64.def
fi
"$DLLTOOL" -m "$DLLTOOL_MACHINE" -k -d "$KERNEL32_DEF" -l "$S/kernel32.lib"

# By hand: clang for the MSVC ABI, lld-link with HScoreDll.lib.
"$CLANG" --target="$ARCH-pc-windows-msvc" -nostdlibinc -ffreestanding -O1 -Wall -Wextra -Werror \
    -I"$PREFIX/include" -c "$SOURCE_ROOT/tests/install/msvc_host.c" -o "$S/msvc_host.obj"
"$LLD_LINK" /nologo /subsystem:console /entry:HostMain /nodefaultlib /out:"$GAME/msvc_host.exe" \
    "$S/msvc_host.obj" "$PREFIX/lib/HScoreDll.lib" "$S/kernel32.lib"

# With CMake: clang-cl and lld-link, find_package(HScoreDll), whose target
# must bring HScoreDll.lib (lld-link refuses the mingw import library).
"$CMAKE" -S "$SOURCE_ROOT/tests/install/msvc_game" -B "$S/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$SOURCE_ROOT/tests/install/clang-cl-$ARCH.cmake" \
    -DHScoreDll_DIR="$PREFIX/lib/cmake/HScoreDll" -DKERNEL32_LIB="$S/kernel32.lib"
"$CMAKE" --build "$S/build" --verbose | tee "$S/build.log"
grep -q "lld-link.* $PREFIX/lib/HScoreDll.lib " "$S/build.log" || fail "the CMake build did not link HScoreDll.lib"
cp "$S/build/msvc_host.exe" "$GAME/msvc_game.exe"

# The game folder as a game ships: the DLL, its images and signed settings.
cp "$PREFIX/bin/HScoreDll.dll" "$GAME/"
cp -R "$PREFIX/bin/KRHSImages" "$GAME/"
printf '%s\n' "HScoreUrl = /highscores/msvc-host" "HScorePostUrl = /highscores/msvc-host/post" \
    "GName = MSVC Host" "GameVer = 1" "HScoreVer = 1" >"$GAME/HScoreDll.ini"
"$CMAKE" -DINPUT="$GAME/HScoreDll.ini" -DOUTPUT="$GAME/HScoreDll.ini.crc" \
    -P "$SOURCE_ROOT/cmake/WriteCompanion.cmake"

for program in msvc_host.exe msvc_game.exe; do
    # Every export the host calls, by name (an import by ordinal or of a
    # decorated name would not resolve), with its ordinal of the .def as hint.
    imports_by_name "$GAME/$program" >"$S/$program.imports"
    for name in $(grep -Eo 'KRHScore[A-Za-z0-9]+\(' "$SOURCE_ROOT/tests/install/msvc_host.c" | tr -d '(' | sort -u); do
        ordinal=$(sed -n "s/^[[:space:]]*$name[[:space:]]*@\([0-9]*\).*/\1/p" "$PREFIX/lib/HScoreDll.def")
        grep -Fxq "$name $ordinal" "$S/$program.imports" ||
            fail "$program does not import $name by name with the hint $ordinal"
    done
    run_game "$GAME" "$program"
    for line in clear=1 modes=2 ranks=5 present=1 score=1234 lives=2 rank=0 name-set=1 name=Linker \
        value=1234 last-name=Linker empty-slot=Nobody finit=1 done; do
        expect_line "$OUT" "$line"
    done
done
echo "PASS: hosts linked by lld-link against $PREFIX/lib/HScoreDll.lib (by hand and through the CMake package) run under Wine"
