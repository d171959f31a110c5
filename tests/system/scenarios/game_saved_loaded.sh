# A game saved in one process is resumed in another, mode and all; a save
# name that was never used gives a fresh game.
needs_exports KRHScoreInit KRHScoreGameNew3 KRHScoreGameScoreSet KRHScoreGameScoreGet \
    KRHScoreGameLifesSet KRHScoreGameLifesGet KRHScoreLvlNew KRHScoreGameSave \
    KRHScoreGameLoad KRHScoreGameEndOk KRHScoreValGet
write_settings "$S/run" "Star Miner"
store=$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Star Miner")

host init 3 2 - new level-7 4 1 score-set 4200 lives-set 2 level 3 save "My Game!" score \
    score-set 10 lives-set 1 save ""
expect_empty "$ERR"
expect_line "$OUT" "save 1"
expect_line "$OUT" "score 4200"
expect_file "$store/HScoreDll_My_Game_.sav"
expect_file "$store/HScoreDll_null.sav"

host init 3 2 - load 0 "My Game!" score lives end value 0 1 value 0 0
expect_line "$OUT" "load 1"
expect_line "$OUT" "score 4200"
expect_line "$OUT" "lives 2"
expect_line "$OUT" "rank 0"
expect_line "$OUT" "value 0 1 4200"
expect_line "$OUT" "value 0 0 0"

host init 3 2 - load 0 "" score lives load 1 never-saved score lives
expect_line "$OUT" "load 1"
expect_line "$OUT" "score 10"
expect_line "$OUT" "lives 1"
expect_line "$OUT" "load 0"
expect_line "$OUT" "score 0"
expect_line "$OUT" "lives 0"
