# A signed settings file in the current folder: the storage folder is created
# in the machine-wide data folder, and nothing in the per-user one.
write_settings "$S/run" "Star Miner"
host present
expect_line "$OUT" "loaded"
expect_empty "$ERR"
expect_folder "$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Star Miner")"
expect_absent "$XDG_DATA_HOME/Zenthari"

if has_exports KRHScoreSendLookIsPresent; then
    host present
    expect_line "$OUT" "present 1"
fi
