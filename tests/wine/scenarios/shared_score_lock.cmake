# A game that holds the score file's lock holds up another game's changes
# only for a bounded wait: they fail (0) and leave the file as it was. Once
# the holder ends abruptly (TerminateProcess, the lock never released), the
# next game saves at once: the lock file left behind holds nothing.
hs_settings(ini "GName=WineLock" "HScoreUrl=http://scores.test/list"
                "HScorePostUrl=http://scores.test/post" "HScoreVer=2")
hs_host(setup STEPS ini-dll "${ini}" load init 2 1 before finit)
hs_expect_lines("${setup}" "finit 1")
set(file ${STORAGE}/WineLock/HScoreDll.sav)
file(SHA256 ${file} before)

# The holder keeps the lock for longer than the waiting game's load and
# change wait for it together (5 s each).
set(host "'${WINE}' '${BIN}/${_hs_host_name}'")
file(WRITE ${SCRATCH}/lock.sh
"${host} hold-lock 'C:\\ProgramData\\Zenthari\\HScoreDll\\WineLock\\HScoreDll.lck' 16000 >holder.out 2>holder.err &
holder=$!
i=0
while ! grep -q '^hold-lock' holder.out 2>/dev/null && [ $i -lt 300 ]; do i=$((i + 1)); sleep 0.1; done
started=$(date +%s)
${host} load init 2 1 waiting clear waiting >waiting.out 2>waiting.err
echo $(( $(date +%s) - started )) >waiting.seconds
cp '${file}' after-waiting.sav
wait $holder
${host} load init 2 1 next clear next table finit >next.out 2>next.err
")
execute_process(COMMAND sh ${SCRATCH}/lock.sh WORKING_DIRECTORY ${SCRATCH} TIMEOUT 100
                RESULT_VARIABLE rc)
foreach(run holder waiting next)
  file(READ ${SCRATCH}/${run}.out ${run})
  string(REPLACE "\r" "" ${run} "${${run}}")
  message(STATUS "${run}:\n${${run}}")
endforeach()
file(READ ${SCRATCH}/waiting.seconds seconds)
string(STRIP "${seconds}" seconds)
message(STATUS "the waiting game's load and change took ${seconds} s")

hs_expect_lines("${holder}" "hold-lock 1")
hs_expect_lines("${waiting}" "clear 0" "done")
file(SHA256 ${SCRATCH}/after-waiting.sav after)
if(NOT after STREQUAL before)
  message(FATAL_ERROR "the score file changed while another game held its lock")
endif()
hs_expect_lines("${next}" "clear 1" "slot 0 0 [next] 0" "slot 0 1 [next] 0" "finit 1" "done")
