# A settings file counts only with a 4-byte companion holding its checksum;
# otherwise it is missing, and no folder is created.
missing="Velmora HScore error: Can't open config - missed \"hscoredll.ini\" file"
write_settings "$S/run" "Star Miner"

# Companion one byte too long.
cp "$S/run/HScoreDll.ini.crc" "$S/good.crc"
{ cat "$S/good.crc"; printf 'x'; } >"$S/run/HScoreDll.ini.crc"
host present
expect_count "$ERR" "$missing" 1

# Companion of the right size holding another checksum.
printf '\x01\x02\x03\x04' >"$S/run/HScoreDll.ini.crc"
host present
expect_count "$ERR" "$missing" 1

# No companion at all.
rm "$S/run/HScoreDll.ini.crc"
host present
expect_count "$ERR" "$missing" 1

# An empty file, even with its matching companion (the checksum of nothing is 0).
: >"$S/run/HScoreDll.ini"
sign "$S/run/HScoreDll.ini"
host present
expect_count "$ERR" "$missing" 1

expect_absent "$HSCORE_MACHINE_DATA_DIR/Zenthari"

# The same file signed properly is read.
write_settings "$S/run" "Star Miner"
host present
expect_empty "$ERR"
expect_folder "$(storage_folder "$HSCORE_MACHINE_DATA_DIR" "Star Miner")"
