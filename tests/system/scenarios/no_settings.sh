# No settings file anywhere: one error line, the library still loads, and no
# folder is created.
host present
expect_line "$OUT" "loaded"
expect_count "$ERR" "Velmora HScore error: Can't open config - missed \"hscoredll.ini\" file" 1
[[ -z $(ls -A "$HSCORE_MACHINE_DATA_DIR") ]] || fail "a folder was created in the machine-wide data folder"
expect_absent "$XDG_DATA_HOME/Zenthari"

if has_exports KRHScoreSendLookIsPresent; then
    host present
    expect_line "$OUT" "present 0"
fi
