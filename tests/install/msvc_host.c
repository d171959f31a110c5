/*
 * A game as an MSVC user builds it: compiled for the MSVC ABI
 * (clang --target=i686-pc-windows-msvc or x86_64-pc-windows-msvc) without
 * any C runtime or SDK header, linked by lld-link against HScoreDll.lib and
 * a kernel32.lib of the three functions below (consume_windows.sh). It
 * plays one game through the import library and prints one "name=value"
 * line per result, then "done".
 *
 * No C runtime: the entry point is HostMain, the output goes through
 * WriteFile and the process ends with ExitProcess (status 0, or 1 when an
 * export returned something else than a game expects).
 */
#include "HScoreDll.h"

#define HOST_IMPORT __declspec(dllimport)
HOST_IMPORT void* __stdcall GetStdHandle(unsigned long which);
HOST_IMPORT int __stdcall WriteFile(void* file, const void* bytes, unsigned long count,
                                    unsigned long* written, void* overlapped);
HOST_IMPORT void __stdcall ExitProcess(unsigned int status);

#define HOST_STD_OUTPUT ((unsigned long)-11)

static int g_failed;

static void Put(const char* text) {
    unsigned long length = 0, written = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle(HOST_STD_OUTPUT), text, length, &written, 0);
}

static void PutNumber(long value) {
    char digits[16];
    int at = (int)sizeof digits - 1;
    unsigned long magnitude = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[--at] = '-';
    Put(digits + at);
}

static void Number(const char* name, long value, long expected) {
    Put(name);
    Put("=");
    PutNumber(value);
    Put("\r\n");
    if (value != expected) g_failed = 1;
}

static void Text(const char* name, const char* value) {
    Put(name);
    Put("=");
    Put(value ? value : "(null)");
    Put("\r\n");
}

void __cdecl HostMain(void) {
    KRHScoreInit(5, 2, "Nobody");
    Number("clear", KRHScoreClear("Nobody"), 1);
    Number("modes", (long)KRHScoreComplNumbGet(), 2);
    Number("ranks", (long)KRHScoreHScoreNumbGet(), 5);
    Number("present", KRHScoreSendLookIsPresent(), 1);

    KRHScoreGameNew3("msvc-game", 3, 1);
    KRHScoreLvlNew(1);
    KRHScoreGameScoreAdd(1000);
    KRHScoreLvlNew(2);
    KRHScoreGameScoreAdd(234);
    KRHScoreGameLifesAdd(-1);
    Number("score", KRHScoreGameScoreGet(), 1234);
    Number("lives", KRHScoreGameLifesGet(), 2);
    int rank = KRHScoreGameEndOk();
    Number("rank", rank, 0);
    Number("name-set", KRHScoreNameSet((unsigned)rank, "Linker", 1), 1);
    Text("name", KRHScoreNameGet((unsigned)rank, 1));
    Number("value", KRHScoreValGet((unsigned)rank, 1), 1234);
    Text("last-name", KRHScoreLastNameGet());
    Text("empty-slot", KRHScoreNameGet(4, 1));
    Number("finit", KRHScoreFInit(), 1);
    Put("done\r\n");
    ExitProcess(g_failed ? 1u : 0u);
}
