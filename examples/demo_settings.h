/*
 * The settings file of the demo game. The library reads "HScoreDll.ini"
 * from the current folder, else from its own folder, and only together with
 * its checksum companion "HScoreDll.ini.crc" (4 little-endian bytes of
 * h := rotl32(h, 5) ^ byte, from 0, over the file). The demo's build writes
 * and signs the file beside the library. When the library says that its
 * pages are not available, this tells the player why, in one line.
 */
#ifndef HSCORE_DEMO_SETTINGS_H
#define HSCORE_DEMO_SETTINGS_H

#include <stddef.h>

/* Describes what keeps the library from using the settings in the current
 * folder or in `libraryFolder`, e.g. "/opt/demo/HScoreDll.ini.crc does not
 * match HScoreDll.ini (edited after signing?)". */
void DemoExplainSettings(const char* libraryFolder, char* out, size_t size);

#endif /* HSCORE_DEMO_SETTINGS_H */
