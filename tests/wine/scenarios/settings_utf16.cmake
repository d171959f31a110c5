# Settings files in UTF-16 with a byte-order mark are converted with the
# system's code-page services: with a first line "//codepage 1251" in code
# page 1251, otherwise in the locale's default ANSI code page (1252 here).
# The converted GName names the storage folder, which CreateDirectoryA
# creates in the ANSI code page, 1252: so the Linux side sees the 1251
# bytes of the Cyrillic name as Latin letters.
hs_host(cyrillic STEPS
  ini-dll-utf16 [=[//codepage 1251|GName=\u0418\u0433\u0440\u0430|HScoreUrl=/a|HScorePostUrl=/b]=]
  load present)
hs_expect_lines("${cyrillic}" "present 1")
hs_expect_exists("${STORAGE}/Èãðà")

hs_host(latin STEPS ini-dll-utf16 [=[GName=Caf\u00e9|HScoreUrl=/a|HScorePostUrl=/b]=] load present)
hs_expect_lines("${latin}" "present 1")
hs_expect_exists("${STORAGE}/Café")
