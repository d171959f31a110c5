# The environment of every Wine process of the tests.
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEARCH} win32)
# No Mono or Gecko installers (their dialogs would wait for a user), no menu
# entries on the Linux desktop, and no browser started for the pages.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=;winemenubuilder.exe,winebrowser.exe=d")
set(ENV{WINEDEBUG} "-all")
# No X server is used: the prefix uses the null graphics driver.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
