# The list of the exports, exports/HScoreDll.def, the public header and the
# library agree: the header declares exactly the names of the list (the
# Linux-only ones in its Linux-only block), each numbered with its ordinal,
# and the library exports exactly those names.
def=$SOURCE_DIR/exports/HScoreDll.def
header=$SOURCE_DIR/include/HScoreDll.h

# "NAME ORDINAL" of the list, and the Linux-only names.
listed=$(sed -n 's/^[[:space:]]\+\(KRHScore[A-Za-z0-9_]*\)[[:space:]]\+@\([0-9]\+\)[[:space:]]*$/\1 \2/p' "$def")
linux_only=$(sed -n 's/^; linux-only \(KRHScore[A-Za-z0-9_]*\)[[:space:]]*$/\1/p' "$def" | sort)
[[ -n $listed ]] || fail "$def lists no exports"

# The header's declarations outside and inside its "#if !defined(_WIN32)" block,
# each with the number of the "/* N:" comment before it (none in the block).
declared=$(awk '
    /^#if !defined\(_WIN32\)/ { linux = 1 }
    linux && /^#endif/ { linux = 0 }
    match($0, /^\/\* [0-9]+:/) { number = substr($0, 4, RLENGTH - 4) }
    /^KRHSCORE_API / && match($0, /KRHScore[A-Za-z0-9_]*\(/) {
        name = substr($0, RSTART, RLENGTH - 1)
        print (linux ? "linux" : "both"), name, (linux ? "-" : number)
        number = "-"
    }' "$header")
both=$(awk '$1 == "both" { print $2, $3 }' <<<"$declared")
declared_linux=$(awk '$1 == "linux" { print $2 }' <<<"$declared" | sort)

[[ $(sort <<<"$both") == $(sort <<<"$listed") ]] ||
    fail "include/HScoreDll.h and exports/HScoreDll.def differ (name ordinal):"$'\n'"$(diff <(sort <<<"$both") <(sort <<<"$listed"))"
[[ $declared_linux == "$linux_only" ]] ||
    fail "the header's Linux-only functions are not the list's:"$'\n'"$(diff <(echo "$declared_linux") <(echo "$linux_only"))"

expected=$( { awk '{ print $1 }' <<<"$listed"; echo "$linux_only"; } | sort)
exported=$(defined_exports | sort)
[[ $exported == "$expected" ]] ||
    fail "the library's exports are not the list's:"$'\n'"$(diff <(echo "$exported") <(echo "$expected"))"
echo "$(wc -l <<<"$expected") exports: the list, the header and the library agree"
