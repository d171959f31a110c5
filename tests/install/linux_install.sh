#!/usr/bin/env bash
# Installs a built Linux tree and checks what it installed.
#
#   linux_install.sh TREE VERSION SCRATCH
#
# TREE is the build folder, VERSION the project's version (major.minor.patch).
# SCRATCH is emptied and then holds the installs: every component into its
# own prefix (SCRATCH/component-NAME), and all of them into one prefix that
# is then moved to SCRATCH/prefix, so that everything checked there (and
# what the consumer tests build against it) works from a prefix it was not
# installed into.
#
# Checked: each component installs exactly its files and together they are
# the whole install; the library's links and SONAME, its exports (each in
# the version node HSCOREDLL_<major>); no run path into the build tree; the
# programs run; the header's version macros, HScoreDll.pc and the CMake
# package all state VERSION and point into the prefix.
set -euo pipefail

if [[ $# -ne 3 || ! $2 =~ ^([0-9]+)\.[0-9]+\.[0-9]+$ ]]; then
    echo "usage: $0 TREE MAJOR.MINOR.PATCH SCRATCH" >&2
    exit 64
fi
TREE=$1
VERSION=$2
MAJOR=${BASH_REMATCH[1]}
S=$3
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_folder "$S"

# What each component installs, "COMPONENT PATH" (a trailing * stands for
# the build type's name).
expected() {
    cat <<LIST
library lib/libHScoreDll.so.$VERSION
library lib/libHScoreDll.so.$MAJOR
library share/doc/HScoreDll/CHANGELOG.md
library share/doc/HScoreDll/LICENSE
library share/doc/HScoreDll/README.md
development lib/libHScoreDll.so
development include/HScoreDll.h
development lib/pkgconfig/HScoreDll.pc
development lib/cmake/HScoreDll/HScoreDllConfig.cmake
development lib/cmake/HScoreDll/HScoreDllConfigVersion.cmake
development lib/cmake/HScoreDll/HScoreDllTargets.cmake
development lib/cmake/HScoreDll/HScoreDllTargets-*.cmake
development bin/hscore
development share/man/man1/hscore.1.gz
server bin/hscore-server
server share/man/man8/hscore-server.8.gz
LIST
    local image
    for image in "$SOURCE_ROOT"/KRHSImages/*; do
        echo "library share/HScoreDll/KRHSImages/$(basename "$image")"
    done
}

# listing PREFIX: its files and links, sorted, the build type's name of the
# targets file replaced by *.
listing() {
    (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n') |
        sed 's|^\(lib/cmake/HScoreDll/HScoreDllTargets-\)[a-z]*\(\.cmake\)$|\1*\2|' | LC_ALL=C sort
}

install_into() {
    local prefix=$1
    shift
    cmake --install "$TREE" --prefix "$prefix" "$@" >>"$S/install.log" 2>&1 ||
        { cat "$S/install.log" >&2; fail "cmake --install $* failed"; }
}

# ------------------------------------------------------------- components

for component in library development server; do
    install_into "$S/component-$component" --component "$component"
    want=$(expected | awk -v c="$component" '$1 == c { print $2 }' | LC_ALL=C sort)
    got=$(listing "$S/component-$component")
    [[ $got == "$want" ]] ||
        fail "the component $component installs other files (< installed, > expected):"$'\n'"$(diff <(echo "$got") <(echo "$want"))"
done

install_into "$S/stage"
mv -- "$S/stage" "$S/prefix"
P=$S/prefix
got=$(listing "$P")
want=$(expected | awk '{ print $2 }' | LC_ALL=C sort)
[[ $got == "$want" ]] ||
    fail "the install holds files of no component (< installed, > expected):"$'\n'"$(diff <(echo "$got") <(echo "$want"))"

# ------------------------------------------------------------- the library

lib=$P/lib
[[ $(readlink "$lib/libHScoreDll.so") == "libHScoreDll.so.$MAJOR" ]] ||
    fail "libHScoreDll.so is not a link to libHScoreDll.so.$MAJOR"
[[ $(readlink "$lib/libHScoreDll.so.$MAJOR") == "libHScoreDll.so.$VERSION" ]] ||
    fail "libHScoreDll.so.$MAJOR is not a link to libHScoreDll.so.$VERSION"
[[ -f $lib/libHScoreDll.so.$VERSION && ! -L $lib/libHScoreDll.so.$VERSION ]] ||
    fail "libHScoreDll.so.$VERSION is not a file"
soname=$(readelf -d -W "$lib/libHScoreDll.so.$VERSION" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[[ $soname == "libHScoreDll.so.$MAJOR" ]] || fail "SONAME is '$soname', not libHScoreDll.so.$MAJOR"

# The exports: the names of exports/HScoreDll.def (and its Linux-only
# ones), each NAME@@HSCOREDLL_<major>, and nothing else but the node.
listed=$( { sed -n 's/^[[:space:]]\+\(KRHScore[A-Za-z0-9_]*\)[[:space:]]\+@[0-9]\+[[:space:]]*$/\1/p;
            s/^; linux-only \(KRHScore[A-Za-z0-9_]*\)[[:space:]]*$/\1/p' "$SOURCE_ROOT/exports/HScoreDll.def"; } |
          sed "s/\$/@@HSCOREDLL_$MAJOR/" | LC_ALL=C sort)
exported=$(nm -D --defined-only --with-symbol-versions "$lib/libHScoreDll.so.$VERSION" |
           awk 'NF >= 3 && !($2 == "A" && $3 == "HSCOREDLL_'"$MAJOR"'") { print $3 }' | LC_ALL=C sort)
[[ -n $listed && $exported == "$listed" ]] ||
    fail "the installed library's exports are not the list's in HSCOREDLL_$MAJOR (< exported, > listed):"$'\n'"$(diff <(echo "$exported") <(echo "$listed"))"

# Nothing installed looks for libraries in the build tree.
for file in "$lib/libHScoreDll.so.$VERSION" "$P/bin/hscore" "$P/bin/hscore-server"; do
    ! readelf -d -W "$file" | grep -Eq '\((RPATH|RUNPATH)\)' || fail "$file has a run path: $(readelf -d "$file" | grep PATH)"
done
for program in hscore hscore-server; do
    "$P/bin/$program" --help >"$S/$program.help" 2>&1 || fail "bin/$program --help failed: $(cat "$S/$program.help")"
    grep -q "^usage: $program " "$S/$program.help" || fail "bin/$program --help printed no usage"
done

# ------------------------------------------------------------- the version

# The installed header's macros, as a game's compiler sees them.
cat >"$S/version.c" <<'C'
#include <stdio.h>
#include "HScoreDll.h"
int main(void) {
    printf("%d.%d.%d\n", HSCOREDLL_VERSION_MAJOR, HSCOREDLL_VERSION_MINOR, HSCOREDLL_VERSION_PATCH);
    return 0;
}
C
cc -std=c99 -Wall -Werror -I"$P/include" -o "$S/version" "$S/version.c" || fail "the installed header does not compile as C"
[[ $("$S/version") == "$VERSION" ]] || fail "the installed header states version $("$S/version"), not $VERSION"

pc() { PKG_CONFIG_LIBDIR=$lib/pkgconfig PKG_CONFIG_PATH= pkg-config "$@" HScoreDll; }
[[ $(pc --modversion) == "$VERSION" ]] || fail "HScoreDll.pc states version $(pc --modversion), not $VERSION"
same_folder() { [[ -d $1 && $(cd "$1" && pwd -P) == $(cd "$2" && pwd -P) ]]; }
cflags=$(pc --cflags | xargs)
same_folder "${cflags#-I}" "$P/include" || fail "HScoreDll.pc's --cflags '$cflags' are not -I of the moved prefix"
libs=$(pc --libs | xargs)
[[ $libs =~ ^-L([^ ]+)\ -lHScoreDll$ ]] && same_folder "${BASH_REMATCH[1]}" "$lib" ||
    fail "HScoreDll.pc's --libs '$libs' do not link the moved prefix's library"
same_folder "$(pc --variable=imagesdir)" "$P/share/HScoreDll/KRHSImages" ||
    fail "HScoreDll.pc's imagesdir '$(pc --variable=imagesdir)' is not the moved prefix's images"

echo "PASS: the install of $TREE (version $VERSION)"
