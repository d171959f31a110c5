# A signed "HScoreDll.ini" beside the DLL, and one without its companion in
# the current folder: the one beside the DLL is read, no box is shown, and
# the storage folder C:\ProgramData\Zenthari\HScoreDll\<GName> is created.
hs_settings(ini "GName=WineBeside" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
hs_settings(unsigned "GName=WineUnsigned" "HScoreUrl=http://scores.test/list"
                     "HScorePostUrl=http://scores.test/post")
hs_host(out RELAY STEPS ini-cwd-unsigned "${unsigned}" ini-dll "${ini}" load present)
hs_expect_lines("${out}" "loaded" "present 1")
hs_expect_no_match("${out}" "box caption=")
hs_expect_exists(${STORAGE}/WineBeside)
hs_expect_missing(${STORAGE}/WineUnsigned)

# What the library asked of the system, with the arguments it must use.
string(REPLACE "\\" "\\\\\\\\" key "${GLB_CFG_PATH}")
hs_expect_relay("${out_RELAY}"
  # The settings file: read access, others may read or replace it, existing
  # files only, read in sequence; read whole with ordinary reads, never
  # mapped (a file cut short under a view would fault the game).
  [=[Call KERNEL32\.CreateFileA\([0-9a-f]+ "HScoreDll\.ini",80000000,00000005,00000000,00000003,08000000,00000000\)]=]
  [=[Call KERNEL32\.CreateFileA\([0-9a-f]+ "HScoreDll\.ini\.crc",80000000,]=]
  [=[Call KERNEL32\.CreateFileA\([0-9a-f]+ "[^"]*\\\\bin\\\\HScoreDll\.ini",80000000,00000005,00000000,00000003,08000000,00000000\)]=]
  [=[Call KERNEL32\.ReadFile\([0-9a-f]+,[0-9a-f]+,[0-9a-f]+,]=]
  # The embedded configuration.
  [=[Call KERNEL32\.FindResourceA\([0-9a-f]+,[0-9a-f]+ "GlobalConfig\.ini",[0-9a-f]+ "stg"\)]=]
  # The game-center key: HKEY_LOCAL_MACHINE, read and write, created when absent.
  "Call advapi32\\.RegCreateKeyExA\\(80000002,[0-9a-f]+ \"${key}\",00000000,00000000,00000000,${GAME_KEY_READ_WRITE},00000000,"
  [=[Call advapi32\.RegQueryValueExA\([0-9a-f]+,[0-9a-f]+ "DMark",00000000,]=]
  [=[Call advapi32\.RegQueryValueExA\([0-9a-f]+,[0-9a-f]+ "GPortal",00000000,]=]
  # The storage folder: the machine-wide folder, created when absent.
  [=[Call shell32\.SHGetSpecialFolderPathA\(00000000,[0-9a-f]+,00000023,00000001\)]=]
  [=[Call shlwapi\.PathAppendA\([0-9a-f]+ "C:\\\\ProgramData\\\\Zenthari\\\\HScoreDll",[0-9a-f]+ "WineBeside"\)]=]
  [=[Call KERNEL32\.CreateDirectoryA\([0-9a-f]+ "C:\\\\ProgramData\\\\Zenthari\\\\HScoreDll\\\\WineBeside",00000000\)]=])
# Nothing of the start-up is mapped.
hs_expect_no_match("${out_RELAY}" [=[Call KERNEL32\.CreateFileMappingA]=])
