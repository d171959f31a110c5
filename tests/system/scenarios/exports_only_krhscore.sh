# The library exports its interface and nothing else: every defined dynamic
# symbol is a KRHScore name.
names=$(defined_exports)
[[ -n $names ]] || fail "the library defines no exports"
others=$(grep -v '^KRHScore' <<<"$names" || true)
[[ -z $others ]] || fail "exports that are not KRHScore names:"$'\n'"$others"
echo "$(wc -l <<<"$names") exports, all KRHScore names"
