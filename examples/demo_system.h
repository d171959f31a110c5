/*
 * What the demo game needs to know of the system it runs on: where the
 * library was loaded from, where the library writes its pages, and whether a
 * browser can be opened. demo_system.c has a Linux and a Windows version of
 * each; the game itself (demo_game.c) is the same on both.
 */
#ifndef HSCORE_DEMO_SYSTEM_H
#define HSCORE_DEMO_SYSTEM_H

#include <stdbool.h>
#include <stddef.h>

#if defined(_WIN32)
#define DEMO_SEPARATOR "\\"
#else
#define DEMO_SEPARATOR "/"
#endif

/* The folder of the loaded HScoreDll library (without a trailing
 * separator); false when it cannot be told. */
bool DemoLibraryFolder(char* out, size_t size);

/* The current folder; false when it cannot be told. */
bool DemoCurrentFolder(char* out, size_t size);

/* The page file that KRHScoreLook and KRHScoreSend write ("kr_hscore.html"
 * in the user's private temporary folder); false when it cannot be told. */
bool DemoPageFile(char* out, size_t size);

/* The same file as a path of the machine's own file system, for the
 * messages: under Wine the Linux path of the Windows one, elsewhere the
 * path itself. */
void DemoPageFileForUser(const char* page, char* out, size_t size);

/* Whether the library's request to open a page can reach a browser here.
 * When it cannot, the library is told not to try (on Linux through
 * HSCORE_URL_OPENER), so that no text-mode browser takes over the terminal. */
bool DemoPrepareBrowser(void);

#endif /* HSCORE_DEMO_SYSTEM_H */
