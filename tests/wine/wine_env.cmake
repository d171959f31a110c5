# The environment of every Wine process of the tests: a 32-bit prefix, or
# a 64-bit one with -DWINEARCH=win64 (which runs 32-bit programs as well).
if(NOT DEFINED WINEARCH)
  set(WINEARCH win32)
endif()
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEARCH} ${WINEARCH})
# No Mono or Gecko installers (their dialogs would wait for a user), no menu
# entries on the Linux desktop, and no browser started for the pages.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=;winemenubuilder.exe,winebrowser.exe=d")
set(ENV{WINEDEBUG} "-all")
# One locale whatever the machine's: English, ANSI code page 1252, and UTF-8
# file names on the Linux side.
set(ENV{LC_ALL} C.UTF-8)
# No X server is used: the prefix uses the null graphics driver.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
