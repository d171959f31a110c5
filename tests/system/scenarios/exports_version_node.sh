# Every export is in the version node of the library's major version,
# HSCOREDLL_<major> (NAME@@HSCOREDLL_1), and the SONAME carries the same
# major version: libHScoreDll.so.<major>, the major of the header's
# HSCOREDLL_VERSION_MAJOR.
major=$(sed -n 's/^#define HSCOREDLL_VERSION_MAJOR[[:space:]]\+\([0-9]\+\)[[:space:]]*$/\1/p' \
    "$SOURCE_DIR/include/HScoreDll.h")
[[ -n $major ]] || fail "include/HScoreDll.h defines no HSCOREDLL_VERSION_MAJOR"

soname=$(readelf -d -W "$LIB" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[[ $soname == "libHScoreDll.so.$major" ]] || fail "SONAME is '$soname', not libHScoreDll.so.$major"

exports=$(versioned_exports)
[[ -n $exports ]] || fail "the library defines no exports"
others=$(grep -v "^KRHScore[A-Za-z0-9_]*@@HSCOREDLL_$major\$" <<<"$exports" || true)
[[ -z $others ]] || fail "exports outside the version node HSCOREDLL_$major:"$'\n'"$others"
# The library defines its own version and that one only.
nodes=$(objdump -p "$LIB" | sed -n '/^Version definitions:/,/^$/p' | awk 'NF == 4 { print $4 }')
[[ $nodes == "libHScoreDll.so.$major"$'\n'"HSCOREDLL_$major" ]] ||
    fail "the library's version definitions are not its SONAME and HSCOREDLL_$major:"$'\n'"$nodes"
echo "$(wc -l <<<"$exports") exports in HSCOREDLL_$major, SONAME $soname"
