# The exports of HScoreDll, in the order of their ordinals (1 to 24, the
# alphabetical order of the names). The Windows build exports each name that
# exports/*.cpp defines under its ordinal here (cmake/WriteDefFile.cmake).
set(HSCORE_EXPORT_NAMES
  KRHScoreClear
  KRHScoreComplNumbGet
  KRHScoreFInit
  KRHScoreGameEndOk
  KRHScoreGameLifesAdd
  KRHScoreGameLifesGet
  KRHScoreGameLifesSet
  KRHScoreGameLoad
  KRHScoreGameNew3
  KRHScoreGameSave
  KRHScoreGameScoreAdd
  KRHScoreGameScoreGet
  KRHScoreGameScoreSet
  KRHScoreHScoreNumbGet
  KRHScoreInit
  KRHScoreLastNameGet
  KRHScoreLook
  KRHScoreLvlNew
  KRHScoreNameGet
  KRHScoreNameSet
  KRHScorePrintCallBackNameSet
  KRHScoreSend
  KRHScoreSendLookIsPresent
  KRHScoreValGet
)
