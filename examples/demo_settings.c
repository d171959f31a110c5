/* Why the library did not take the demo's settings; see demo_settings.h. */
#include "demo_settings.h"

#include <ctype.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo_system.h"

typedef enum { kUsable, kMissing, kEmpty, kNoCompanion, kCompanionSize, kMismatch } PlaceState;

/* The whole file `path` in a buffer the caller frees, or NULL. */
static unsigned char* ReadFile(const char* path, size_t* size) {
    FILE* in = fopen(path, "rb");
    if (!in) return NULL;
    size_t capacity = 4096, length = 0, n;
    unsigned char* data = malloc(capacity);
    while (data && (n = fread(data + length, 1, capacity - length, in)) > 0) {
        length += n;
        if (length == capacity) {
            unsigned char* bigger = realloc(data, capacity * 2);
            if (!bigger) free(data);
            data = bigger;
            capacity *= 2;
        }
    }
    fclose(in);
    *size = length;
    return data;
}

/* The library's checksum: h := rotl32(h, 5) ^ byte, from 0. */
static uint32_t Checksum(const unsigned char* bytes, size_t size) {
    uint32_t h = 0;
    for (size_t i = 0; i < size; ++i) h = ((h << 5) | (h >> 27)) ^ bytes[i];
    return h;
}

/* Checks the settings file `ini` and its companion as the library does.
 * On kUsable, *text and *size hold the file (the caller frees it). */
static PlaceState CheckPlace(const char* ini, unsigned char** text, size_t* size) {
    *text = ReadFile(ini, size);
    if (!*text) return kMissing;
    PlaceState state = kUsable;
    char companion[4096];
    size_t companionSize = 0;
    unsigned char* crc = NULL;
    if (*size == 0) {
        state = kEmpty;
    } else if ((size_t)snprintf(companion, sizeof companion, "%s.crc", ini) >= sizeof companion ||
               !(crc = ReadFile(companion, &companionSize))) {
        state = kNoCompanion;
    } else if (companionSize != 4) {
        state = kCompanionSize;
    } else {
        uint32_t stored = (uint32_t)crc[0] | (uint32_t)crc[1] << 8 | (uint32_t)crc[2] << 16 |
                          (uint32_t)crc[3] << 24;
        if (stored != Checksum(*text, *size)) state = kMismatch;
    }
    free(crc);
    if (state != kUsable) {
        free(*text);
        *text = NULL;
    }
    return state;
}

static const char* Problem(PlaceState state) {
    switch (state) {
        case kMissing: return "is missing";
        case kEmpty: return "is empty";
        case kNoCompanion: return "has no checksum companion HScoreDll.ini.crc";
        case kCompanionSize: return "has a companion HScoreDll.ini.crc that is not 4 bytes long";
        case kMismatch: return "does not match its HScoreDll.ini.crc (changed after signing?)";
        case kUsable: break;
    }
    return "is usable";
}

/* Whether the line from `line` to `end` is an entry of key `key` (letter
 * case ignored); its value, less blanks and quotes, goes to `value`. A rough
 * reading of the settings form, enough to tell the player what is wrong. */
static bool EntryValue(const char* line, const char* end, const char* key, char* value, size_t size) {
    while (line < end && *line == ' ') ++line;
    size_t keyLength = strlen(key);
    if ((size_t)(end - line) < keyLength) return false;
    for (size_t i = 0; i < keyLength; ++i)
        if (tolower((unsigned char)line[i]) != tolower((unsigned char)key[i])) return false;
    line += keyLength;
    while (line < end && *line == ' ') ++line;
    if (line == end || *line != '=') return false;
    ++line;
    while (line < end && (*line == ' ' || *line == '"')) ++line;
    while (end > line && (end[-1] == ' ' || end[-1] == '"')) --end;
    snprintf(value, size, "%.*s", (int)(end - line), line);
    return true;
}

/* What in the usable settings text keeps the pages off, or NULL. */
static const char* ContentProblem(const unsigned char* text, size_t size) {
    char url[8] = "", postUrl[8] = "", disable[8] = "", value[8];
    const char* at = (const char*)text;
    const char* stop = at + size;
    while (at < stop) {
        const char* end = at;
        while (end < stop && *end != '\n' && *end != '\r') ++end;
        if (EntryValue(at, end, "HScoreUrl", value, sizeof value)) strcpy(url, value);
        if (EntryValue(at, end, "HScorePostUrl", value, sizeof value)) strcpy(postUrl, value);
        if (EntryValue(at, end, "SendDisable", value, sizeof value)) strcpy(disable, value);
        at = end + 1;
    }
    if (disable[0] == '1') return "sets SendDisable = 1, which switches the pages off";
    if (!url[0]) return "gives no HScoreUrl";
    if (!postUrl[0]) return "gives no HScorePostUrl";
    return NULL;
}

void DemoExplainSettings(const char* libraryFolder, char* out, size_t size) {
    char besideLibrary[4096];
    snprintf(besideLibrary, sizeof besideLibrary, "%s" DEMO_SEPARATOR "HScoreDll.ini", libraryFolder);
    unsigned char* text = NULL;
    size_t length = 0;
    char inCurrent[4200] = "HScoreDll.ini in the current folder";
    char folder[4096];
    if (DemoCurrentFolder(folder, sizeof folder))
        snprintf(inCurrent, sizeof inCurrent, "%s" DEMO_SEPARATOR "HScoreDll.ini", folder);
    /* The library takes the first usable one of the two places. */
    const char* used = inCurrent;
    PlaceState current = CheckPlace("HScoreDll.ini", &text, &length);
    PlaceState beside = kMissing;
    if (current != kUsable) {
        used = besideLibrary;
        beside = CheckPlace(besideLibrary, &text, &length);
    }
    if (current != kUsable && beside != kUsable) {
        /* From the game's own folder both places are the same file. */
        if (current == kMissing || current == beside)
            snprintf(out, size, "no usable settings file: %s %s", besideLibrary, Problem(beside));
        else
            snprintf(out, size, "no usable settings file: %s %s, and %s %s", besideLibrary,
                     Problem(beside), inCurrent, Problem(current));
        return;
    }
    const char* problem = ContentProblem(text, length);
    free(text);
    if (problem)
        snprintf(out, size, "the settings file %s %s", used, problem);
    else
        snprintf(out, size, "the library did not accept the settings file %s (see its message above)", used);
}
