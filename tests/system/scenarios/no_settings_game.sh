# Without settings the score-keeping exports still work: a game is ranked
# into the table in memory. There is no storage folder then, and the library
# must not write anywhere else; the run goes as an unprivileged user so that
# a stray write fails instead of landing on the real system.
needs_exports KRHScoreInit KRHScoreFInit KRHScoreGameNew3 KRHScoreGameScoreSet \
    KRHScoreGameEndOk KRHScoreValGet KRHScoreGameSave
watch_writes
unprivileged

host init 3 1 Nobody new run-1 2 0 score-set 700 save quick end value 0 0 finit
expect_count "$ERR" "Velmora HScore error: Can't open config - missed \"hscoredll.ini\" file" 1
expect_line "$OUT" "rank 0"
expect_line "$OUT" "value 0 0 700"
