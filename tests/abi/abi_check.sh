#!/usr/bin/env bash
# The ABI guard of libHScoreDll.so: its ABI, as the public header declares
# it, against the baseline checked in beside this script.
#
#   abi_check.sh check   LIBRARY INCLUDE_DIR BASELINE SOURCE_DIR
#   abi_check.sh refresh LIBRARY INCLUDE_DIR BASELINE SOURCE_DIR
#
# check compares LIBRARY with BASELINE (abidiff) and fails on any change;
# refresh writes BASELINE from LIBRARY (abidw). Only the exported functions
# and the types they reach are taken (the types of include/ only), without
# DT_NEEDED entries, locations or build folders, so the baseline is the
# same from any build folder and from gcc or clang of one Debian release.
# The library needs its debug information (RelWithDebInfo or Debug): a
# library without it, or a machine without abigail-tools, skips (77).
#
# abidiff's exit status is a bit set: 1 an error, 2 a usage error, 4 a
# change of the ABI that needs a review (a parameter or result type
# changed, a function added, the SONAME changed), 8 a change that certainly
# breaks a caller (a function or its symbol version removed). Either fails
# the check. A change that is meant (a function added in a minor version, a
# new major version) goes with a refreshed baseline in the same commit
# (tests/abi/README.md).
set -euo pipefail

mode=${1:?check or refresh} library=${2:?library} include_dir=${3:?include dir}
baseline=${4:?baseline} source_dir=${5:?source dir}

for tool in abidw abidiff readelf; do
    if ! command -v "$tool" >/dev/null; then
        echo "abi_check: $tool is not installed (Debian abigail-tools, binutils): skipped"
        exit 77
    fi
done
if ! readelf -S --wide "$library" | grep -q '\.debug_info'; then
    echo "abi_check: $library has no debug information (build RelWithDebInfo): skipped"
    exit 77
fi

case $mode in
refresh)
    # The source folder's prefix is dropped from the translation units' names.
    abidw --headers-dir "$include_dir" --drop-private-types --exported-interfaces-only \
        --no-corpus-path --no-comp-dir-path --no-elf-needed --no-show-locs "$library" |
        sed "s|path='$source_dir/|path='|" >"$baseline.new"
    mv "$baseline.new" "$baseline"
    echo "abi_check: wrote $baseline from $library"
    ;;
check)
    rc=0
    # The baseline holds the public types only already; the headers folder
    # and the same filters apply to the built library (the second file).
    abidiff --fail-no-debug-info --no-show-locs --headers-dir2 "$include_dir" \
        --drop-private-types --exported-interfaces-only "$baseline" "$library" || rc=$?
    if ((rc == 0)); then
        echo "abi_check: the ABI of $library is the baseline's"
    elif ((rc & 3)); then
        echo "abi_check: abidiff failed (exit status $rc)" >&2
    elif ((rc & 8)); then
        echo "abi_check: INCOMPATIBLE change of the ABI (abidiff exit status $rc): games" \
            "built against the baseline would no longer load or link. Undo it, or make" \
            "it a new major version (SONAME, symbol version) and refresh the baseline" \
            "(tests/abi/README.md)" >&2
    else
        echo "abi_check: change of the ABI (abidiff exit status $rc), above: a changed" \
            "parameter or result type breaks games built against the baseline. Undo it;" \
            "only a change that is meant and keeps them working (a function added) goes" \
            "with a refreshed baseline in the same commit (tests/abi/README.md)" >&2
    fi
    ((rc == 0))
    ;;
*)
    echo "abi_check: unknown mode $mode (check or refresh)" >&2
    exit 2
    ;;
esac
