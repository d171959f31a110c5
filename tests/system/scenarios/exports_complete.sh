# Every function that the public header declares is exported.
declared=$(grep -o 'KRHScore[A-Za-z0-9]*(' "$SOURCE_DIR/include/HScoreDll.h" | tr -d '(' | sort -u)
[[ -n $declared ]] || fail "no functions found in include/HScoreDll.h"
exported=$(defined_exports | sort -u)
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
[[ -z $missing ]] || fail "declared in include/HScoreDll.h but not exported:"$'\n'"$missing"
echo "all $(wc -l <<<"$declared") declared functions are exported"
