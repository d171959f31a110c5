# The settings file is looked for in the current folder first, then beside
# the library.
beside=$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Beside")
here=$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Here")

# Only beside the library.
write_settings "$S/lib" "Beside"
host present
expect_empty "$ERR"
expect_folder "$beside"

# An unsigned file in the current folder does not count: beside the library
# is used, without a message.
rm -rf "$HSCORE_MACHINE_DATA_DIR/Zenthari"
write_settings "$S/run" "Here"
rm "$S/run/HScoreDll.ini.crc"
host present
expect_empty "$ERR"
expect_folder "$beside"
expect_absent "$here"

# A signed file in the current folder wins over the one beside the library.
rm -rf "$HSCORE_MACHINE_DATA_DIR/Zenthari"
write_settings "$S/run" "Here"
host present
expect_empty "$ERR"
expect_folder "$here"
expect_absent "$beside"

# The library loaded by a relative path still finds its own folder.
rm -rf "$HSCORE_MACHINE_DATA_DIR/Zenthari" "$S/run/HScoreDll.ini" "$S/run/HScoreDll.ini.crc"
host --lib ../lib/libHScoreDll.so present
expect_empty "$ERR"
expect_folder "$beside"
