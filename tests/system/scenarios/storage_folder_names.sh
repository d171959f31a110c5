# The storage folder's path: the game's name is one folder, whatever it
# holds, and a long per-user data folder within the system's path limit
# still keeps the files.
needs_exports KRHScoreInit KRHScoreFInit KRHScoreGameNew3 KRHScoreGameScoreSet \
    KRHScoreGameEndOk KRHScoreValGet KRHScoreGameSave KRHScoreGameLoad

# Separators and ".." in GName stay inside the data folder.
write_settings "$S/run" "../../Escape"
host init 5 1 Nobody new game 3 0 score-set 500 end finit
expect_line "$OUT" "finit 1"
expect_file "$HSCORE_MACHINE_DATA_DIR/Zenthari/HScoreDll/.._.._Escape/HScoreDll.sav"
expect_absent "$HSCORE_MACHINE_DATA_DIR/Escape"
expect_absent "$S/Escape"

# A per-user data folder of 231 characters: files of 270 and more.
write_settings "$S/run" "Star Miner"
export HSCORE_MACHINE_DATA_DIR=$S/no-such-folder
long=$S/data
while [[ ${#long} -lt 231 ]]; do
    part=$(printf '%*s' $((231 - ${#long} - 1 > 100 ? 100 : 231 - ${#long} - 1)) '' | tr ' ' d)
    long=$long/${part:-d}
done
export XDG_DATA_HOME=$long
host init 5 1 Nobody new game 3 0 score-set 600 end finit new saved 2 0 score-set 42 save Slot
expect_line "$OUT" "finit 1"
expect_line "$OUT" "save 1"
expect_file "$(storage_folder "$long" "Star Miner")/HScoreDll.sav"
host init 5 1 Nobody value 0 0 load 0 Slot score
expect_line "$OUT" "value 0 0 600"
expect_line "$OUT" "load 1"
expect_line "$OUT" "score 42"
echo "per-user data folder of ${#long} characters"
