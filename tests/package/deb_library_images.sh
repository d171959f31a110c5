#!/usr/bin/env bash
# The library of the libhscoredll1 package shows its pages with their images:
# unpacked as dpkg would install it (below a scratch root instead of /),
# loaded by a game from <root>/usr/lib, its look page takes the images
# from the package's data folder <root>/usr/share/HScoreDll/KRHSImages, and
# every image the page names is there.
#
#   deb_library_images.sh DEBS HOST SCRATCH
#
# DEBS is the folder of the .debs, HOST the hscore_host of the system tests,
# SCRATCH a folder that is emptied and then holds everything touched.
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 DEBS HOST SCRATCH" >&2
    exit 64
fi
DEBS=$1
HOST=$2
S=$3
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_env "$S"

debs=("$DEBS"/libhscoredll1_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "not one libhscoredll1 package in $DEBS"
root=$S/root
dpkg-deb -x "${debs[0]}" "$root"
library=$root/usr/lib/libHScoreDll.so.1
[[ -e $library ]] || fail "the package has no usr/lib/libHScoreDll.so.1"
images=$root/usr/share/HScoreDll/KRHSImages

mkdir -p "$S/run" "$S/bin"
mkdir -m 0700 "$S/runtime"
export XDG_RUNTIME_DIR=$S/runtime
export HSCORE_URL_OPENER=$S/bin/open-url
printf '#!/bin/sh\nexit 0\n' >"$HSCORE_URL_OPENER"
chmod 0755 "$HSCORE_URL_OPENER"
printf 'HScoreUrl = /highscores/list\nHScorePostUrl = /highscores/post\nGName = Packaged\n' >"$S/run/HScoreDll.ini"
"$HOST" sign "$S/run/HScoreDll.ini"
(cd "$S/run" && "$HOST" "$library" look) >"$S/host.out" 2>"$S/host.err" ||
    { cat "$S/host.out" "$S/host.err" >&2; fail "the game does not run on the package's library"; }
page=$S/runtime/hscoredll/kr_hscore.html
[[ -f $page ]] || fail "no look page"

# Every image address of the page: file:///<folder>/KRHSImages/<name>.
mapfile -t named < <(grep -oE 'file://[^")]*KRHSImages/[^")]+' "$page" | sort -u)
[[ ${#named[@]} -gt 0 ]] || fail "the page names no image"
for address in "${named[@]}"; do
    path=${address#file://}
    path=/${path##/}
    path=${path//\/\//\/}
    [[ $path == "$images/"* ]] || fail "the page takes an image from '$path', not from $images"
    [[ -f $path ]] || fail "the page's image $path is not there"
done
echo "PASS: the package's library shows ${#named[@]} images from $images"
