#!/usr/bin/env bash
# Unpacks a release archive as a game developer does and builds against it.
#
#   consume_archive.sh ARCHIVE WAY SCRATCH
#
# ARCHIVE is HScoreDll-<version>-linux-x86_64.tar.gz (WAY cmake or
# pkg-config: tests/install/consume_linux.sh) or HScoreDll-<version>-win32.zip
# (WAY mingw or msvc: tests/install/consume_windows.sh, under Wine). SCRATCH
# is emptied; the archive is unpacked there with tar or unzip, and its one
# top folder is the prefix the consumer builds against.
# Exit status 0 when all passed, 1 on a failure, 64 for a usage error.
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 ARCHIVE cmake|pkg-config|mingw|msvc SCRATCH" >&2
    exit 64
fi
ARCHIVE=$1
WAY=$2
S=$3
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_folder "$S"

case $ARCHIVE in
*.tar.gz) CONSUMER=$SOURCE_ROOT/tests/install/consume_linux.sh ;;
*.zip) CONSUMER=$SOURCE_ROOT/tests/install/consume_windows.sh ;;
*)
    echo "$0: $ARCHIVE is neither a .tar.gz nor a .zip" >&2
    exit 64
    ;;
esac

mkdir "$S/unpacked"
if [[ $ARCHIVE == *.zip ]]; then
    unzip -q "$ARCHIVE" -d "$S/unpacked"
else
    tar -xzf "$ARCHIVE" -C "$S/unpacked"
fi
shopt -s nullglob dotglob
tops=("$S"/unpacked/*)
if [[ ${#tops[@]} -ne 1 || ! -d ${tops[0]} ]]; then
    echo "FAIL: $ARCHIVE does not unpack into one folder: ${tops[*]##*/}" >&2
    exit 1
fi
echo "--- $(basename "$ARCHIVE") unpacked into ${tops[0]}"
exec bash "$CONSUMER" "${tops[0]}" "$WAY" "$S/consume"
