# The diagnostics on Windows: each failure that the exports' results do not
# show gives one line to the debugger's output (OutputDebugStringA, what a
# debugger or DebugView shows), with HSCORE_LOG=FILE appended to that file
# as well and with HSCORE_LOG=stderr written to the standard error; the
# exports' results stay as they are.
hs_settings(ini "GName=WineDiagnostics" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post")
set(storage ${STORAGE}/WineDiagnostics)
file(REMOVE_RECURSE ${storage})
# The score file can be neither read nor replaced: a folder holds its name.
file(MAKE_DIRECTORY ${storage}/HScoreDll.sav)
set(run load init 3 1 Nobody new3 g-1 3 0 score-set 10 end-ok)
hs_host(setup STEPS ini-dll "${ini}")
set(path [=[C:\\ProgramData\\Zenthari\\HScoreDll\\WineDiagnostics\\HScoreDll\.sav]=])
set(lines
    "HScoreDll: KRHScoreInit: cannot read the score file: ${path}: [^\n]+"
    "HScoreDll: KRHScoreGameEndOk: cannot put the new file of a save in place, nothing is saved: ${path}: [^\n]+")

# Without HSCORE_LOG: the debugger's output only, and no file anywhere.
unset(ENV{HSCORE_LOG})
hs_host(quiet RELAY STEPS ${run})
hs_count(told "${quiet_RELAY}" "Call KERNEL32\\.OutputDebugStringA\\(")
if(NOT told EQUAL 2)
  message(FATAL_ERROR "expected 2 lines to the debugger, saw ${told}")
endif()
foreach(line IN LISTS lines)
  # The relay trace doubles the backslashes of the text and shows its end.
  string(REPLACE [=[\\]=] [=[\\\\]=] relay_line "${line}")
  string(REPLACE "[^\n]+" "[^\"\n]+\\\\n" relay_line "${relay_line}")
  hs_expect_relay("${quiet_RELAY}" "Call KERNEL32\\.OutputDebugStringA\\([0-9a-f]+ \"${relay_line}\"\\)")
endforeach()
hs_expect_no_match("${quiet_RELAY}" "KERNEL32\\.CreateFileA\\([0-9a-f]+ \"[^\"]*\\.log\"")
hs_host(plain STEPS ${run})
if(NOT plain_ERR STREQUAL "")
  message(FATAL_ERROR "the standard error without HSCORE_LOG:\n${plain_ERR}")
endif()

# HSCORE_LOG=FILE (relative: in the current folder): each run appends its
# lines, and the results are the same.
set(ENV{HSCORE_LOG} diag.log)
hs_host(logged STEPS ${run})
hs_host(logged_again STEPS ${run})
if(NOT logged STREQUAL plain OR NOT logged_again STREQUAL plain)
  message(FATAL_ERROR "the results differ with HSCORE_LOG=FILE:\n${logged}\nagainst\n${plain}")
endif()
file(READ ${RUN}/diag.log log)
string(REPLACE "\r" "" log "${log}")
list(JOIN lines "\n" two)
hs_expect_match("${log}" "^${two}\n${two}\n$")

# HSCORE_LOG=stderr: the same lines on the standard error.
set(ENV{HSCORE_LOG} stderr)
hs_host(on_stderr STEPS ${run})
hs_expect_match("${on_stderr_ERR}" "^${two}\n$")
if(NOT on_stderr STREQUAL plain)
  message(FATAL_ERROR "the results differ with HSCORE_LOG=stderr")
endif()

# Nothing failed: no line.
file(REMOVE_RECURSE ${storage}/HScoreDll.sav)
hs_host(fine RELAY STEPS ${run})
hs_expect_no_match("${fine_RELAY}" "OutputDebugStringA")
unset(ENV{HSCORE_LOG})
