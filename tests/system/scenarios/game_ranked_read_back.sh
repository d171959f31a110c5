# A game played and ranked in one process is in the table of the next one;
# the score file lives in the storage folder, and a file of another HScoreVer
# is ignored.
needs_exports KRHScoreInit KRHScoreFInit KRHScoreGameNew3 KRHScoreGameScoreSet \
    KRHScoreGameScoreGet KRHScoreLvlNew KRHScoreGameEndOk KRHScoreNameGet KRHScoreValGet \
    KRHScoreNameSet KRHScoreLastNameGet KRHScoreComplNumbGet KRHScoreHScoreNumbGet
write_settings "$S/run" "Star Miner"
store=$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Star Miner")

host init 5 2 Nobody counts new run-1 3 1 score-set 1500 level 2 score end \
    name-set 0 Alice 1 value 0 1 finit
expect_empty "$ERR"
expect_line "$OUT" "counts 2 5"
expect_line "$OUT" "score 1500"
expect_line "$OUT" "rank 0"
expect_line "$OUT" "name-set 1"
expect_line "$OUT" "value 0 1 1500"
expect_line "$OUT" "finit 1"
expect_file "$store/HScoreDll.sav"
expect_absent "$S/run/HScoreDll.sav"

host init 5 2 Nobody value 0 1 name 0 1 value 1 1 name 1 1 value 0 0 name 0 0 last-name \
    new run-2 3 1 score-set 900 end new run-3 3 1 score-set 2000 end
expect_line "$OUT" "value 0 1 1500"
expect_line "$OUT" "name 0 1 Alice"
expect_line "$OUT" "value 1 1 0"
expect_line "$OUT" "name 1 1 Nobody"
expect_line "$OUT" "value 0 0 0"
expect_line "$OUT" "name 0 0 Nobody"
expect_line "$OUT" "last-name Alice"
expect_line "$OUT" "rank 1"
expect_line "$OUT" "rank 0"

# The results of the second process, ranked, in a third.
host init 5 2 - table
expect_line "$OUT" "slot 0 0 0 Nobody"
expect_line "$OUT" "slot 1 0 2000 Alice"
expect_line "$OUT" "slot 1 1 1500 Alice"
expect_line "$OUT" "slot 1 2 900 Alice"
expect_line "$OUT" "slot 1 3 0 Nobody"

# A new format version: the old score file is ignored.
write_settings "$S/run" "Star Miner" "HScoreVer = 4"
host init 5 2 Fresh value 0 1 name 0 1
expect_line "$OUT" "value 0 1 0"
expect_line "$OUT" "name 0 1 Fresh"
