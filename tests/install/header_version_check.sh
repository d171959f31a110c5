#!/usr/bin/env bash
# The configure step's check that the header states the project's version
# (cmake/HeaderVersion.cmake): it accepts the header as it is and refuses
# copies whose macros say anything else.
#
#   header_version_check.sh VERSION SCRATCH
set -euo pipefail

if [[ $# -ne 2 || ! $1 =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]]; then
    echo "usage: $0 MAJOR.MINOR.PATCH SCRATCH" >&2
    exit 64
fi
VERSION=$1
MINOR=${BASH_REMATCH[2]}
S=$2
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_folder "$S"
HEADER=$SOURCE_ROOT/include/HScoreDll.h

# name|sed program applied to a copy of the header|outcome
cases=(
    "as it is||accepted"
    "another minor|s/^\(#define HSCOREDLL_VERSION_MINOR\) .*/\1 $((MINOR + 1))/|refused"
    "no patch|/^#define HSCOREDLL_VERSION_PATCH /d|refused"
    "major twice|/^#define HSCOREDLL_VERSION_MAJOR /p|refused"
    "not a number|s/^\(#define HSCOREDLL_VERSION_MAJOR\) .*/\1 (1)/|refused"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name program outcome <<<"$entry"
    copy=$S/${name// /-}.h
    sed "$program" "$HEADER" >"$copy"
    rc=0
    cmake -DHEADER="$copy" -DVERSION="$VERSION" -P "$SOURCE_ROOT/cmake/HeaderVersion.cmake" >"$copy.log" 2>&1 || rc=$?
    if [[ $outcome == accepted ]]; then
        [[ $rc -eq 0 ]] || { cat "$copy.log" >&2; fail "$name: the header was refused"; }
    else
        [[ $rc -ne 0 ]] || fail "$name: the header was accepted for version $VERSION"
        # (CMake wraps its messages.)
        tr -s ' \n' '  ' <"$copy.log" | grep -q "make them agree" ||
            { cat "$copy.log" >&2; fail "$name: refused without saying why"; }
    fi
done
echo "PASS: the header's version is checked against $VERSION"
