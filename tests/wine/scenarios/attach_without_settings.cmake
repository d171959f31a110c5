# No "HScoreDll.ini" in the current folder nor beside the DLL: process
# attach shows exactly one error box (no owner, error icon, the library's
# caption), the DLL stays loaded, and no storage folder is asked for.
hs_host(out RELAY STEPS load present)
hs_expect_lines("${out}"
  [=[box caption=[Velmora HScore error] text=[Can't open config - missed "hscoredll.ini" file]]=]
  "loaded"
  "present 0")
hs_count(boxes "${out}" "box caption=")
if(NOT boxes EQUAL 1)
  message(FATAL_ERROR "expected one error box, saw ${boxes}")
endif()

string(REGEX MATCH [=[module=([0-9A-F]+) L"HScoreDll.dll",reason=PROCESS_ATTACH]=] _ "${out_RELAY}")
hs_relay_address(module "${CMAKE_MATCH_1}")
hs_expect_relay("${out_RELAY}"
  "Call KERNEL32\\.DisableThreadLibraryCalls\\(${module}\\)"
  "Call KERNEL32\\.GetModuleFileNameA\\(${module},[0-9a-f]+,00000104\\)"
  [=[Call user32\.MessageBoxA\(00000000,[0-9a-f]+ "Can't open config - missed \\"hscoredll\.ini\\" file",[0-9a-f]+ "Velmora HScore error",00000010\)]=])
hs_expect_no_match("${out_RELAY}" "SHGetSpecialFolderPathA" "RegCreateKeyExA" "FindResourceA")

# The box comes after LoadLibrary returned, with the first export: the
# process attach, which runs under the loader lock, calls neither user32 nor
# shell32, reads no registry and creates no folder.
hs_split_attach(relay "${out_RELAY}")
hs_expect_no_match("${relay_ATTACH}" "Call user32\\." "Call shell32\\." "Call advapi32\\.Reg"
                   "CreateDirectory")
hs_expect_relay("${relay_AFTER}" "Call user32\\.MessageBoxA\\(")
