# When the machine-wide data folder cannot be used, the storage folder goes
# to the per-user data folder. The machine-wide folder is never created.
write_settings "$S/run" "Star Miner"
user_store=$(storage_folder "$XDG_DATA_HOME" "Star Miner")

# Missing folder.
export HSCORE_MACHINE_DATA_DIR=$S/no-such-folder
host present
expect_empty "$ERR"
expect_folder "$user_store"
expect_absent "$HSCORE_MACHINE_DATA_DIR"

# A file where the folder should be.
rm -rf "$XDG_DATA_HOME/Zenthari"
export HSCORE_MACHINE_DATA_DIR=$S/a-file
: >"$HSCORE_MACHINE_DATA_DIR"
host present
expect_empty "$ERR"
expect_folder "$user_store"

# A folder the user may not write to (root may write anywhere).
if [[ $(id -u) -ne 0 ]]; then
    rm -rf "$XDG_DATA_HOME/Zenthari"
    export HSCORE_MACHINE_DATA_DIR=$S/locked
    mkdir -m 0555 "$HSCORE_MACHINE_DATA_DIR"
    host present
    expect_empty "$ERR"
    expect_folder "$user_store"
    [[ -z $(ls -A "$HSCORE_MACHINE_DATA_DIR") ]] || fail "something was written to the locked folder"
fi

# A per-user data folder that does not exist yet is created.
rm -rf "$XDG_DATA_HOME"
export HSCORE_MACHINE_DATA_DIR=$S/no-such-folder
host present
expect_folder "$user_store"
