#!/usr/bin/env bash
# What find_package(HScoreDll <request>) makes of an installed HScoreDll of
# version VERSION: any request of the same major version that VERSION
# satisfies finds it, with the imported targets and folders of PREFIX; a
# request of another major version, or of a later minor one, is refused.
#
#   package_versions.sh PREFIX VERSION SCRATCH
set -euo pipefail

if [[ $# -ne 3 || ! $2 =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]]; then
    echo "usage: $0 PREFIX MAJOR.MINOR.PATCH SCRATCH" >&2
    exit 64
fi
PREFIX=$(cd "$1" && pwd -P)
VERSION=$2
MAJOR=${BASH_REMATCH[1]}
MINOR=${BASH_REMATCH[2]}
S=$3
SOURCE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../lib/scratch_env.sh
source "$SOURCE_ROOT/tests/lib/scratch_env.sh"
hs_scratch_folder "$S"

mkdir -p "$S/probe"
cat >"$S/probe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
find_package(HScoreDll ${REQUEST} REQUIRED)
get_target_property(library HScoreDll::HScoreDll LOCATION)
get_target_property(include HScoreDll::HScoreDll INTERFACE_INCLUDE_DIRECTORIES)
get_target_property(tool HScoreDll::hscore LOCATION)
foreach(line "version=${HScoreDll_VERSION}" "library=${library}" "include=${include}"
             "include_dir=${HScoreDll_INCLUDE_DIR}" "images=${HScoreDll_IMAGES_DIR}" "tool=${tool}")
  message(STATUS "probe ${line}")
endforeach()
CMAKE

# request|outcome
cases=(
    "$MAJOR|found"
    "$MAJOR.$MINOR|found"
    "$VERSION|found"
    "$MAJOR.0|found"
    "$MAJOR.$((MINOR + 1))|refused"
    "$((MAJOR + 1))|refused"
    "$((MAJOR + 1)).0.0|refused"
)
[[ $MAJOR -eq 0 ]] || cases+=("$((MAJOR - 1))|refused")
for entry in "${cases[@]}"; do
    IFS='|' read -r request outcome <<<"$entry"
    B=$S/build-$request
    rc=0
    cmake -S "$S/probe" -B "$B" -DREQUEST="$request" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >"$B.log" 2>&1 || rc=$?
    if [[ $outcome == refused ]]; then
        [[ $rc -ne 0 ]] || fail "find_package(HScoreDll $request) accepted version $VERSION"
        tr -s ' \n' '  ' <"$B.log" | grep -q "compatible with requested version" ||
            { cat "$B.log" >&2; fail "find_package(HScoreDll $request) failed for another reason than the version"; }
        continue
    fi
    [[ $rc -eq 0 ]] || { cat "$B.log" >&2; fail "find_package(HScoreDll $request) refused version $VERSION"; }
    probe() { sed -n "s/^-- probe $1=//p" "$B.log"; }
    [[ $(probe version) == "$VERSION" ]] || fail "find_package(HScoreDll $request) found version '$(probe version)'"
    for check in "library|lib/libHScoreDll.so.$VERSION" "include|include" "include_dir|include" \
                 "images|share/HScoreDll/KRHSImages" "tool|bin/hscore"; do
        IFS='|' read -r name path <<<"$check"
        [[ $(probe "$name") == "$PREFIX/$path" ]] ||
            fail "find_package(HScoreDll $request): $name is '$(probe "$name")', not $PREFIX/$path"
    done
done
echo "PASS: find_package finds version $VERSION for the requests of its major version only"
