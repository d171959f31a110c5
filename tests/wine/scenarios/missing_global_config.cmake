# Without the embedded "GlobalConfig.ini" (its name in the DLL's resource
# directory changed), process attach shows the second error text, the
# settings count as not read, and no storage folder is made.
hs_settings(ini "GName=WineNoGlobal" "HScoreUrl=/scores/list" "HScorePostUrl=/scores/post")
hs_host(out RELAY STEPS corrupt-dll-wide GLOBALCONFIG.INI ini-dll "${ini}" load present)
hs_expect_lines("${out}"
  "box caption=[Velmora HScore error] text=[Can't open GlobalConfig - missed resource file]"
  "present 0")
hs_count(boxes "${out}" "box caption=")
if(NOT boxes EQUAL 1)
  message(FATAL_ERROR "expected one error box, saw ${boxes}")
endif()
hs_expect_relay("${out_RELAY}"
  "Call KERNEL32\\.FindResourceA\\([0-9a-f]+,[0-9a-f]+ \"GlobalConfig\\.ini\",[0-9a-f]+ \"stg\"\\)[^\n]*\n[0-9a-f]+:Ret  KERNEL32\\.FindResourceA\\(\\) retval=00000000")
hs_expect_no_match("${out_RELAY}" "RegCreateKeyExA" "SHGetSpecialFolderPathA")
hs_expect_missing(${STORAGE}/WineNoGlobal)
