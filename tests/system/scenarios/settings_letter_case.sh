# The settings file and its companion are found as Windows finds them,
# whatever the letter case of their names: the exact name first, then the
# one name that matches in another case; two names of other cases and none
# exact are no settings file.
lower=$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Lower")
beside=$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Beside")

# What a developer writes after reading the box: both in lower case, beside
# the library.
write_settings "$S/lib" "Lower"
mv "$S/lib/HScoreDll.ini" "$S/lib/hscoredll.ini"
mv "$S/lib/HScoreDll.ini.crc" "$S/lib/hscoredll.ini.crc"
host present
expect_line "$OUT" "present 1"
expect_empty "$ERR"
expect_folder "$lower"

# Each name in its own case, in the current folder.
write_settings "$S/run" "Beside"
mv "$S/run/HScoreDll.ini" "$S/run/HSCOREDLL.INI"
mv "$S/run/HScoreDll.ini.crc" "$S/run/HScoreDll.INI.CRC"
rm -rf "$HSCORE_MACHINE_DATA_DIR/Zenthari"
host present
expect_empty "$ERR"
expect_folder "$beside"
expect_absent "$lower"

# Two names of other cases in the current folder: neither is used, the one
# beside the library serves (and the diagnostics say why).
cp "$S/run/HSCOREDLL.INI" "$S/run/hscoredll.ini"
cp "$S/run/HScoreDll.INI.CRC" "$S/run/hscoredll.ini.crc"
rm -rf "$HSCORE_MACHINE_DATA_DIR/Zenthari"
HSCORE_LOG=stderr host present
expect_folder "$lower"
expect_absent "$beside"
expect_line "$ERR" "HScoreDll: library load: several names match the settings file in other letter cases, none is used: HScoreDll.ini"

# ... and with the same beside the library, there is none: the box.
cp "$S/lib/hscoredll.ini" "$S/lib/HSCOREDLL.INI"
cp "$S/lib/hscoredll.ini.crc" "$S/lib/HSCOREDLL.INI.crc"
host present
expect_line "$OUT" "present 0"
expect_count "$ERR" "Velmora HScore error: Can't open config - missed \"hscoredll.ini\" file" 1
