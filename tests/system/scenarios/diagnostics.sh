# The diagnostics: off by default, so a game and its players see nothing new;
# with HSCORE_LOG=stderr or HSCORE_LOG=FILE one line for each failure that
# the exports' results do not show (the call, what failed, the path, the
# system's error), and the exports' results exactly as without.
needs_exports KRHScoreInit KRHScoreGameNew3 KRHScoreGameScoreSet KRHScoreGameEndOk KRHScoreSend
write_settings "$S/lib" "Diag Game"
# The portal's game-center key is there (without it, a line says so).
mkdir -p "$XDG_CONFIG_DIRS/HScoreDll/registry/software/tarnwick/gameplayer"
echo D123 >"$XDG_CONFIG_DIRS/HScoreDll/registry/software/tarnwick/gameplayer/dmark.txt"
storage=$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Diag Game")
# The score file cannot be read nor replaced (a folder holds its name), and
# the runtime folder where the send page goes does not exist.
mkdir -p "$storage/HScoreDll.sav"
export XDG_RUNTIME_DIR=$S/runtime-gone
run=(init 3 1 Nobody new g-1 3 0 score-set 10 end send)

unset HSCORE_LOG
host "${run[@]}"
expect_empty "$ERR"
cp "$OUT" "$S/log/quiet.out"

lines=(
    "HScoreDll: KRHScoreInit: cannot read the score file: $storage/HScoreDll.sav: Is a directory"
    "HScoreDll: KRHScoreGameEndOk: cannot put the new file of a save in place, nothing is saved: $storage/HScoreDll.sav: Is a directory"
)
page_line="HScoreDll: KRHScoreSend: no temporary folder for the page, no page is shown: "

HSCORE_LOG=stderr host "${run[@]}"
cmp -s "$OUT" "$S/log/quiet.out" || fail "the results differ with HSCORE_LOG=stderr"
for line in "${lines[@]}"; do expect_count "$ERR" "$line" 1; done
[[ $(grep -c "^$page_line" "$ERR") -eq 1 ]] || fail "expected one line '$page_line...'"
[[ $(wc -l <"$ERR") -eq 3 ]] || fail "expected 3 lines on the standard error"

log=$S/log/hscore.log
HSCORE_LOG=$log host "${run[@]}"
HSCORE_LOG=$log host "${run[@]}"
cmp -s "$OUT" "$S/log/quiet.out" || fail "the results differ with HSCORE_LOG=FILE"
expect_empty "$ERR"
for line in "${lines[@]}"; do expect_count "$log" "$line" 2; done
[[ $(wc -l <"$log") -eq 6 ]] || fail "expected the 3 lines of each run appended to $log"
[[ $(stat -c %a "$log") == 600 ]] || fail "the log file is not private to its user"

# Nothing failed: no line.
rm -rf "$storage/HScoreDll.sav"
export XDG_RUNTIME_DIR=$S/runtime
HSCORE_LOG=stderr host "${run[@]}"
expect_empty "$ERR"
opened_urls 1

# No program to open the page with: the page is written, and the line says
# why nothing opened it.
HSCORE_URL_OPENER=$S/bin/no-such-opener HSCORE_LOG=stderr host look
expect_line "$ERR" "HScoreDll: KRHScoreLook: cannot start the browser for the page: file://$S/runtime/hscoredll/kr_hscore.html: No such file or directory"
