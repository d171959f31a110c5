/*
 * Host program of the Wine tests: a Windows program (32-bit or 64-bit, as
 * the tree that builds it) that plays the part of a game. It loads
 * HScoreDll.dll from its own folder and runs the steps given on its command
 * line in order, printing one line per step:
 *
 *   hscore_wine_host.exe STEP [ARGS...] [STEP [ARGS...]]...
 *
 * Steps (numbers are decimal; "-" stands for a null text argument, "''" for
 * the empty text):
 *   ini-dll TEXT       write HScoreDll.ini and its companion beside the DLL;
 *   ini-cwd TEXT       the same in the current folder (lines of TEXT are
 *                      separated by '|'; the companion holds the checksum);
 *   ini-cwd-unsigned TEXT
 *                      HScoreDll.ini in the current folder, no companion;
 *   game-key PATH NAME VALUE
 *                      set a text value below HKEY_LOCAL_MACHINE\PATH;
 *   lock-key PATH      let everyone only read that key from now on;
 *   unlock-key PATH    let everyone read and write it again;
 *   ini-dll-utf16 TEXT the same as UTF-16 with a byte-order mark; \uXXXX in
 *                      TEXT stands for any character;
 *   corrupt-dll TEXT   change the first byte of TEXT in the DLL file (before
 *                      it is loaded); corrupt-dll-wide: TEXT in UTF-16;
 *   data-id            print the per-user machine identifier (registry);
 *   load               LoadLibraryA;
 *   unload             FreeLibrary;
 *   exports            the exports found by name (GetProcAddress);
 *   init R M NAME, finit, clear NAME, table, compl, hscore, last-name,
 *   name-get R M, name-set R NAME M, val-get R M, end-ok,
 *   new3 ID LIVES MODE, score-add N, score-set N, score-get,
 *   lifes-add N, lifes-set N, lifes-get, lvl N,
 *   save NAME, load-game MODE NAME, look, send, present,
 *   print-names        (installs a name print callback giving "<<name>>")
 *                      call the export of that name and print its result;
 *   window             open the game's window (in the foreground);
 *   cursor X Y         put the cursor at screen position (X, Y);
 *   input              feed the window keyboard and mouse input through the
 *                      system's input queue (see RunInput).
 *   hold-lock PATH MS  lock the first byte of the file PATH (created when
 *                      absent) as the library locks its lock files, print
 *                      "hold-lock 1" (0 when it cannot), wait MS
 *                      milliseconds and end the process abruptly
 *                      (TerminateProcess) with the lock still held;
 *   start-at T         wait until the clock reaches T seconds since 1970 (at
 *                      most a minute), so that processes started together
 *                      begin at the same moment;
 *   play GAMES SCORE NAME SAVES
 *                      play GAMES games in mode 0 with the scores SCORE,
 *                      SCORE + 1, ...: rank each (end-ok), name the rank
 *                      NAME<game> (name-set), then save SAVES times, by turns
 *                      under NAME and "shared"; prints
 *                      "play ranked R named N saved S of T".
 *
 * Every dialog box shown on this thread (the library's error boxes) is
 * printed as "box caption=[..] text=[..]" and closed at once.
 *
 * Exit code 0 when every step ran (whatever the exports returned), 2 for a
 * usage error, 3 when a step needs an export that the DLL lacks.
 */
#include <windows.h>

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef bool(__cdecl* TextBool)(const char*);
typedef bool(__cdecl* VoidBool)(void);
typedef int(__cdecl* VoidInt)(void);
typedef unsigned(__cdecl* VoidUnsigned)(void);
typedef void(__cdecl* IntVoid)(int);
typedef void(__cdecl* InitFn)(unsigned, unsigned, const char*);
typedef void(__cdecl* New3Fn)(const char*, int, unsigned);
typedef const char*(__cdecl* SlotText)(unsigned, unsigned);
typedef int(__cdecl* SlotInt)(unsigned, unsigned);
typedef bool(__cdecl* NameSetFn)(unsigned, const char*, unsigned);
typedef const char*(__cdecl* VoidText)(void);
typedef bool(__cdecl* LoadGameFn)(unsigned, const char*);
typedef void(__cdecl* VoidVoid)(void);
typedef void(__cdecl* PrintName)(const char*, char*, int);
typedef void(__cdecl* PrintNameSetFn)(PrintName);

/* The name print callback of the "print-names" step: "<<name>>". */
static void __cdecl BracketName(const char* name, char* out, int outSize) {
    snprintf(out, (size_t)outSize, "<<%s>>", name);
}

static HMODULE g_library;
static char g_folder[MAX_PATH]; /* the folder of this program and the DLL */

static const char* const kExportNames[] = {
    "KRHScoreClear",        "KRHScoreComplNumbGet",     "KRHScoreFInit",
    "KRHScoreGameEndOk",    "KRHScoreGameLifesAdd",     "KRHScoreGameLifesGet",
    "KRHScoreGameLifesSet", "KRHScoreGameLoad",         "KRHScoreGameNew3",
    "KRHScoreGameSave",     "KRHScoreGameScoreAdd",     "KRHScoreGameScoreGet",
    "KRHScoreGameScoreSet", "KRHScoreHScoreNumbGet",    "KRHScoreInit",
    "KRHScoreLastNameGet",  "KRHScoreLook",             "KRHScoreLvlNew",
    "KRHScoreNameGet",      "KRHScoreNameSet",          "KRHScorePrintCallBackNameSet",
    "KRHScoreSend",         "KRHScoreSendLookIsPresent", "KRHScoreValGet",
};

static void Fail(int code, const char* what, const char* name) {
    printf("error %s %s\n", what, name);
    fflush(stdout);
    exit(code);
}

/* Exports are looked up as a generic function pointer, cast to the
 * export's own type at the call. */
typedef void (*AnyFn)(void);

static AnyFn Export(const char* name) {
    FARPROC proc;
    if (!g_library) Fail(3, "not-loaded", name);
    proc = GetProcAddress(g_library, name);
    if (!proc) Fail(3, "missing-export", name);
    return (AnyFn)proc;
}

static const char* TextArg(const char* arg) {
    if (strcmp(arg, "-") == 0) return NULL;
    if (strcmp(arg, "''") == 0) return "";
    return arg;
}

static unsigned long Checksum(const unsigned char* data, size_t size) {
    unsigned long h = 0;
    size_t i;
    for (i = 0; i < size; ++i) h = (((h << 5) | (h >> 27)) & 0xFFFFFFFFUL) ^ data[i];
    return h;
}

static int WriteWhole(const char* path, const void* data, size_t size) {
    FILE* f = fopen(path, "wb");
    int ok;
    if (!f) return 0;
    ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

/* Writes HScoreDll.ini into `folder` (empty: the current folder), with the
 * '|'-separated lines of `text` ended by CR LF, and its companion. */
static void WriteSettings(const char* folder, const char* text, int signedFile) {
    char path[MAX_PATH];
    char crcPath[MAX_PATH + 4];
    char content[4096];
    unsigned char companion[4];
    size_t length = 0;
    unsigned long h;
    const char* c;
    for (c = text; *c && length + 2 < sizeof content; ++c) {
        if (*c == '|') {
            content[length++] = '\r';
            content[length++] = '\n';
        } else {
            content[length++] = *c;
        }
    }
    snprintf(path, sizeof path, "%s%sHScoreDll.ini", folder, *folder ? "\\" : "");
    snprintf(crcPath, sizeof crcPath, "%s.crc", path);
    h = Checksum((const unsigned char*)content, length);
    companion[0] = (unsigned char)(h & 0xFF);
    companion[1] = (unsigned char)((h >> 8) & 0xFF);
    companion[2] = (unsigned char)((h >> 16) & 0xFF);
    companion[3] = (unsigned char)((h >> 24) & 0xFF);
    if (!WriteWhole(path, content, length)) Fail(1, "write", path);
    if (signedFile && !WriteWhole(crcPath, companion, 4)) Fail(1, "write", crcPath);
    if (!signedFile) DeleteFileA(crcPath);
    printf("ini %s\n", path);
}

/* Writes HScoreDll.ini beside the DLL as little-endian UTF-16 with a
 * byte-order mark, and its companion. TEXT is ASCII with '|' between lines
 * and \uXXXX for any other character. */
static void WriteWideSettings(const char* text) {
    char path[MAX_PATH];
    char crcPath[MAX_PATH + 4];
    unsigned char content[8192];
    unsigned char companion[4];
    size_t length = 0;
    unsigned long h;
    const char* c = text;
    content[length++] = 0xFF;
    content[length++] = 0xFE;
    while (*c && length + 4 < sizeof content) {
        unsigned unit;
        if (*c == '|') {
            content[length++] = '\r';
            content[length++] = 0;
            unit = '\n';
            ++c;
        } else if (c[0] == '\\' && c[1] == 'u' && strlen(c) >= 6) {
            char hex[5];
            memcpy(hex, c + 2, 4);
            hex[4] = '\0';
            unit = (unsigned)strtoul(hex, NULL, 16);
            c += 6;
        } else {
            unit = (unsigned char)*c++;
        }
        content[length++] = (unsigned char)(unit & 0xFF);
        content[length++] = (unsigned char)(unit >> 8);
    }
    snprintf(path, sizeof path, "%s\\HScoreDll.ini", g_folder);
    snprintf(crcPath, sizeof crcPath, "%s.crc", path);
    h = Checksum(content, length);
    companion[0] = (unsigned char)(h & 0xFF);
    companion[1] = (unsigned char)((h >> 8) & 0xFF);
    companion[2] = (unsigned char)((h >> 16) & 0xFF);
    companion[3] = (unsigned char)((h >> 24) & 0xFF);
    if (!WriteWhole(path, content, length)) Fail(1, "write", path);
    if (!WriteWhole(crcPath, companion, 4)) Fail(1, "write", crcPath);
    printf("ini %s\n", path);
}

/* Changes one byte of the DLL file beside this program (before it is
 * loaded): the first byte of the first occurrence of `text`, in 8-bit
 * characters or, when `wide`, in UTF-16 (as resource names are stored). */
static void CorruptLibrary(const char* ascii, int wide) {
    char text[512];
    char path[MAX_PATH];
    FILE* f;
    long size;
    char* data;
    size_t length = 0;
    long at;
    const char* c;
    for (c = ascii; *c && length + 2 < sizeof text; ++c) {
        text[length++] = *c;
        if (wide) text[length++] = '\0';
    }
    snprintf(path, sizeof path, "%s\\HScoreDll.dll", g_folder);
    f = fopen(path, "rb");
    if (!f) Fail(1, "open", path);
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = (char*)malloc((size_t)size);
    if (!data || fread(data, 1, (size_t)size, f) != (size_t)size) Fail(1, "read", path);
    fclose(f);
    for (at = 0; at + (long)length <= size; ++at)
        if (memcmp(data + at, text, length) == 0) break;
    if (at + (long)length > size) Fail(1, "not-found", ascii);
    data[at] ^= 0x01;
    if (!WriteWhole(path, data, (size_t)size)) Fail(1, "write", path);
    free(data);
    printf("corrupt-dll at %ld\n", at);
}

/* The per-user machine identifier, as the registry holds it. */
static void PrintDataId(void) {
    HKEY key;
    unsigned char value[64];
    DWORD type = 0;
    DWORD size = sizeof value;
    DWORD i;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "software\\tarnwick\\krgplayer", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        printf("data-id none\n");
        return;
    }
    if (RegQueryValueExA(key, "DataID", NULL, &type, value, &size) != ERROR_SUCCESS) {
        RegCloseKey(key);
        printf("data-id none\n");
        return;
    }
    RegCloseKey(key);
    printf("data-id type=%lu size=%lu hex=", type, size);
    for (i = 0; i < size; ++i) printf("%02X", value[i]);
    printf("\n");
}

/* --- error boxes ------------------------------------------------------ */

static HHOOK g_cbtHook;

static BOOL CALLBACK FindBoxText(HWND child, LPARAM out) {
    char className[32];
    char text[512];
    if (GetClassNameA(child, className, sizeof className) && lstrcmpiA(className, "Static") == 0 &&
        GetWindowTextA(child, text, sizeof text) > 0) {
        lstrcpynA((char*)out, text, 512);
        return FALSE;
    }
    return TRUE;
}

/* Reports each dialog box that the library shows on this thread and closes
 * it at once, as a player pressing OK would. */
static LRESULT CALLBACK BoxWatcher(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = (HWND)wParam;
        char className[32] = "";
        GetClassNameA(box, className, sizeof className);
        if (strcmp(className, "#32770") == 0) {
            char caption[256] = "";
            char text[512] = "";
            GetWindowTextA(box, caption, sizeof caption);
            EnumChildWindows(box, FindBoxText, (LPARAM)text);
            printf("box caption=[%s] text=[%s]\n", caption, text);
            fflush(stdout);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(g_cbtHook, code, wParam, lParam);
}

static void Load(void) {
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s\\HScoreDll.dll", g_folder);
    g_library = LoadLibraryA(path);
    if (!g_library) Fail(1, "load", path);
    printf("loaded\n");
}

/* --- the registry ----------------------------------------------------- */

/* The game-center key lies where the portal, a 32-bit program, writes it:
 * in the 32-bit view, which a 64-bit host names explicitly. */
#ifdef _WIN64
#define GAME_KEY_VIEW KEY_WOW64_32KEY
#else
#define GAME_KEY_VIEW 0
#endif

static void SetGameKey(const char* path, const char* name, const char* value) {
    HKEY key;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, NULL, 0, KEY_WRITE | GAME_KEY_VIEW,
                                  NULL, &key, NULL);
    if (result != ERROR_SUCCESS) Fail(1, "create-key", path);
    result = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) Fail(1, "set-value", name);
    printf("game-key %s=%s\n", name, value);
}

/* Replaces the key's access list by one entry: everyone has `access`
 * (KEY_READ locks the key, KEY_ALL_ACCESS opens it again; its owner keeps
 * the right to change the list). Prints what a writer then gets. */
static void SetKeyAccess(const char* step, const char* path, DWORD access) {
    /* A self-relative descriptor with a DACL of one ACE granting `access`
     * to Everyone (S-1-1-0). */
    SECURITY_DESCRIPTOR sd;
    SID_IDENTIFIER_AUTHORITY world = {SECURITY_WORLD_SID_AUTHORITY};
    PSID everyone = NULL;
    char aclBuffer[256];
    PACL acl = (PACL)aclBuffer;
    HKEY key;
    LONG result;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) ||
        !InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, access, everyone) ||
        !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE))
        Fail(1, "acl", path);
    result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, WRITE_DAC | GAME_KEY_VIEW, &key);
    if (result != ERROR_SUCCESS) Fail(1, "open-key", path);
    result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd);
    RegCloseKey(key);
    FreeSid(everyone);
    if (result != ERROR_SUCCESS) Fail(1, "set-security", path);
    /* What a writer now gets. */
    result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WRITE | GAME_KEY_VIEW, &key);
    if (result == ERROR_SUCCESS) RegCloseKey(key);
    printf("%s read-write-open=%ld\n", step, result);
}

/* --- input ---------------------------------------------------------------- */

static LRESULT CALLBACK InputWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

static void PumpMessages(DWORD milliseconds) {
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

static void SendKey(WORD key, DWORD flags) {
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

static void SendMouse(DWORD flags, LONG x, LONG y) {
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

static HWND g_window;

/* The game's window: a window of this thread in the foreground, with the
 * keyboard focus. */
static void OpenWindow(void) {
    WNDCLASSA wc;
    if (g_window) return;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = InputWindowProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "HScoreWineHost";
    RegisterClassA(&wc);
    g_window = CreateWindowA("HScoreWineHost", "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                             480, NULL, NULL, wc.hInstance, NULL);
    if (!g_window) Fail(1, "window", "game");
    SetForegroundWindow(g_window);
    SetFocus(g_window);
    PumpMessages(200);
}

/* Input through the system's input queue while the thread retrieves its
 * messages, so that the library's thread hooks see it: one key pressed and
 * released, one key held for three repeats, a move of the cursor to
 * (103, 96), a left click there and a right button press without release. */
static void RunInput(void) {
    POINT at;
    OpenWindow();
    SendKey('A', 0);
    SendKey('A', KEYEVENTF_KEYUP);
    PumpMessages(100);
    SendKey('B', 0);
    SendKey('B', 0);
    SendKey('B', 0);
    SendKey('B', 0);
    SendKey('B', KEYEVENTF_KEYUP);
    PumpMessages(100);

    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 103 * 65536 / GetSystemMetrics(SM_CXSCREEN),
              96 * 65536 / GetSystemMetrics(SM_CYSCREEN));
    PumpMessages(100);
    SendMouse(MOUSEEVENTF_LEFTDOWN, 0, 0);
    SendMouse(MOUSEEVENTF_LEFTUP, 0, 0);
    SendMouse(MOUSEEVENTF_RIGHTDOWN, 0, 0);
    PumpMessages(200);
    GetCursorPos(&at);
    printf("input cursor=%ld,%ld\n", at.x, at.y);
}

/* --- steps -------------------------------------------------------------- */

static int Need(int argc, int i, int count, const char* step) {
    if (i + count >= argc) Fail(2, "usage", step);
    return count;
}

static void PrintText(const char* label, const char* text) {
    printf("%s [%s]\n", label, text ? text : "(null)");
}

static void PrintTable(void) {
    unsigned modes = ((VoidUnsigned)Export("KRHScoreComplNumbGet"))();
    unsigned ranks = ((VoidUnsigned)Export("KRHScoreHScoreNumbGet"))();
    SlotText nameGet = (SlotText)Export("KRHScoreNameGet");
    SlotInt valGet = (SlotInt)Export("KRHScoreValGet");
    unsigned m, r;
    printf("table %u x %u\n", modes, ranks);
    for (m = 0; m < modes; ++m)
        for (r = 0; r < ranks; ++r) printf("slot %u %u [%s] %d\n", m, r, nameGet(r, m), valGet(r, m));
}

static void HoldLock(const char* path, DWORD milliseconds) {
    OVERLAPPED at;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    memset(&at, 0, sizeof at);
    printf("hold-lock %d\n", file != INVALID_HANDLE_VALUE &&
                                  LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    Sleep(milliseconds);
    TerminateProcess(GetCurrentProcess(), 9);
}

static void WaitUntil(long long seconds) {
    int waited = 0;
    while ((long long)time(NULL) < seconds && waited++ < 60 * 50) Sleep(20);
    printf("start-at\n");
}

static void Play(int games, int score, const char* name, int saves) {
    New3Fn newGame = (New3Fn)Export("KRHScoreGameNew3");
    IntVoid scoreSet = (IntVoid)Export("KRHScoreGameScoreSet");
    VoidInt endOk = (VoidInt)Export("KRHScoreGameEndOk");
    NameSetFn nameSet = (NameSetFn)Export("KRHScoreNameSet");
    IntVoid livesSet = (IntVoid)Export("KRHScoreGameLifesSet");
    TextBool save = (TextBool)Export("KRHScoreGameSave");
    int g, s, ranked = 0, named = 0, saved = 0;
    char resultName[64];
    for (g = 0; g < games; ++g) {
        int rank;
        newGame("game", 3, 0);
        scoreSet(score + g);
        rank = endOk();
        if (rank >= 0) {
            ++ranked;
            snprintf(resultName, sizeof resultName, "%s%d", name, g);
            if (nameSet((unsigned)rank, resultName, 0)) ++named;
        }
        for (s = 0; s < saves; ++s) {
            livesSet(g + 1);
            if (save(s % 2 ? "shared" : name)) ++saved;
        }
    }
    printf("play ranked %d named %d saved %d of %d\n", ranked, named, saved, games * saves);
}

static void PrintExports(void) {
    size_t i;
    for (i = 0; i < sizeof kExportNames / sizeof kExportNames[0]; ++i)
        printf("export %s %s\n", kExportNames[i],
               GetProcAddress(g_library, kExportNames[i]) ? "present" : "absent");
}

int main(int argc, char** argv) {
    char* cut;
    int i;
    setvbuf(stdout, NULL, _IONBF, 0);
    GetModuleFileNameA(NULL, g_folder, sizeof g_folder);
    cut = strrchr(g_folder, '\\');
    if (cut) *cut = '\0';
    g_cbtHook = SetWindowsHookExA(WH_CBT, BoxWatcher, NULL, GetCurrentThreadId());

    for (i = 1; i < argc; ++i) {
        const char* step = argv[i];
        const char** a = (const char**)argv + i + 1; /* the step's arguments */
        if (strcmp(step, "ini-dll") == 0) {
            i += Need(argc, i, 1, step);
            WriteSettings(g_folder, a[0], 1);
        } else if (strcmp(step, "ini-cwd") == 0) {
            i += Need(argc, i, 1, step);
            WriteSettings("", a[0], 1);
        } else if (strcmp(step, "ini-cwd-unsigned") == 0) {
            i += Need(argc, i, 1, step);
            WriteSettings("", a[0], 0);
        } else if (strcmp(step, "game-key") == 0) {
            i += Need(argc, i, 3, step);
            SetGameKey(a[0], a[1], a[2]);
        } else if (strcmp(step, "lock-key") == 0) {
            i += Need(argc, i, 1, step);
            SetKeyAccess(step, a[0], KEY_READ);
        } else if (strcmp(step, "unlock-key") == 0) {
            i += Need(argc, i, 1, step);
            SetKeyAccess(step, a[0], KEY_ALL_ACCESS);
        } else if (strcmp(step, "corrupt-dll") == 0) {
            i += Need(argc, i, 1, step);
            CorruptLibrary(a[0], 0);
        } else if (strcmp(step, "corrupt-dll-wide") == 0) {
            i += Need(argc, i, 1, step);
            CorruptLibrary(a[0], 1);
        } else if (strcmp(step, "ini-dll-utf16") == 0) {
            i += Need(argc, i, 1, step);
            WriteWideSettings(a[0]);
        } else if (strcmp(step, "data-id") == 0) {
            PrintDataId();
        } else if (strcmp(step, "load") == 0) {
            Load();
        } else if (strcmp(step, "unload") == 0) {
            printf("unload %d\n", g_library && FreeLibrary(g_library) ? 1 : 0);
            g_library = NULL;
        } else if (strcmp(step, "exports") == 0) {
            PrintExports();
        } else if (strcmp(step, "init") == 0) {
            i += Need(argc, i, 3, step);
            ((InitFn)Export("KRHScoreInit"))(strtoul(a[0], NULL, 10), strtoul(a[1], NULL, 10),
                                             TextArg(a[2]));
            printf("init\n");
        } else if (strcmp(step, "finit") == 0) {
            printf("finit %d\n", ((VoidBool)Export("KRHScoreFInit"))() ? 1 : 0);
        } else if (strcmp(step, "clear") == 0) {
            i += Need(argc, i, 1, step);
            printf("clear %d\n", ((TextBool)Export("KRHScoreClear"))(TextArg(a[0])) ? 1 : 0);
        } else if (strcmp(step, "table") == 0) {
            PrintTable();
        } else if (strcmp(step, "compl") == 0) {
            printf("compl %u\n", ((VoidUnsigned)Export("KRHScoreComplNumbGet"))());
        } else if (strcmp(step, "hscore") == 0) {
            printf("hscore %u\n", ((VoidUnsigned)Export("KRHScoreHScoreNumbGet"))());
        } else if (strcmp(step, "last-name") == 0) {
            PrintText("last-name", ((VoidText)Export("KRHScoreLastNameGet"))());
        } else if (strcmp(step, "name-get") == 0) {
            i += Need(argc, i, 2, step);
            PrintText("name-get", ((SlotText)Export("KRHScoreNameGet"))(strtoul(a[0], NULL, 10),
                                                                       strtoul(a[1], NULL, 10)));
        } else if (strcmp(step, "name-set") == 0) {
            i += Need(argc, i, 3, step);
            printf("name-set %d\n", ((NameSetFn)Export("KRHScoreNameSet"))(
                                        strtoul(a[0], NULL, 10), TextArg(a[1]),
                                        strtoul(a[2], NULL, 10))
                                        ? 1
                                        : 0);
        } else if (strcmp(step, "val-get") == 0) {
            i += Need(argc, i, 2, step);
            printf("val-get %d\n", ((SlotInt)Export("KRHScoreValGet"))(strtoul(a[0], NULL, 10),
                                                                      strtoul(a[1], NULL, 10)));
        } else if (strcmp(step, "end-ok") == 0) {
            printf("end-ok %d\n", ((VoidInt)Export("KRHScoreGameEndOk"))());
        } else if (strcmp(step, "new3") == 0) {
            i += Need(argc, i, 3, step);
            ((New3Fn)Export("KRHScoreGameNew3"))(TextArg(a[0]), atoi(a[1]), strtoul(a[2], NULL, 10));
            printf("new3\n");
        } else if (strcmp(step, "score-add") == 0) {
            i += Need(argc, i, 1, step);
            ((IntVoid)Export("KRHScoreGameScoreAdd"))(atoi(a[0]));
            printf("score-add\n");
        } else if (strcmp(step, "score-set") == 0) {
            i += Need(argc, i, 1, step);
            ((IntVoid)Export("KRHScoreGameScoreSet"))(atoi(a[0]));
            printf("score-set\n");
        } else if (strcmp(step, "score-get") == 0) {
            printf("score-get %d\n", ((VoidInt)Export("KRHScoreGameScoreGet"))());
        } else if (strcmp(step, "lifes-add") == 0) {
            i += Need(argc, i, 1, step);
            ((IntVoid)Export("KRHScoreGameLifesAdd"))(atoi(a[0]));
            printf("lifes-add\n");
        } else if (strcmp(step, "lifes-set") == 0) {
            i += Need(argc, i, 1, step);
            ((IntVoid)Export("KRHScoreGameLifesSet"))(atoi(a[0]));
            printf("lifes-set\n");
        } else if (strcmp(step, "lifes-get") == 0) {
            printf("lifes-get %d\n", ((VoidInt)Export("KRHScoreGameLifesGet"))());
        } else if (strcmp(step, "lvl") == 0) {
            i += Need(argc, i, 1, step);
            ((IntVoid)Export("KRHScoreLvlNew"))(atoi(a[0]));
            printf("lvl\n");
        } else if (strcmp(step, "save") == 0) {
            i += Need(argc, i, 1, step);
            printf("save %d\n", ((TextBool)Export("KRHScoreGameSave"))(TextArg(a[0])) ? 1 : 0);
        } else if (strcmp(step, "load-game") == 0) {
            i += Need(argc, i, 2, step);
            printf("load-game %d\n",
                   ((LoadGameFn)Export("KRHScoreGameLoad"))(strtoul(a[0], NULL, 10), TextArg(a[1]))
                       ? 1
                       : 0);
        } else if (strcmp(step, "look") == 0) {
            ((VoidVoid)Export("KRHScoreLook"))();
            printf("look\n");
        } else if (strcmp(step, "send") == 0) {
            ((VoidVoid)Export("KRHScoreSend"))();
            printf("send\n");
        } else if (strcmp(step, "present") == 0) {
            printf("present %d\n", ((VoidBool)Export("KRHScoreSendLookIsPresent"))() ? 1 : 0);
        } else if (strcmp(step, "print-names") == 0) {
            ((PrintNameSetFn)Export("KRHScorePrintCallBackNameSet"))(BracketName);
            printf("print-names\n");
        } else if (strcmp(step, "cursor") == 0) {
            i += Need(argc, i, 2, step);
            POINT at;
            SetCursorPos(atoi(a[0]), atoi(a[1]));
            GetCursorPos(&at);
            printf("cursor %ld,%ld\n", at.x, at.y);
        } else if (strcmp(step, "window") == 0) {
            OpenWindow();
            printf("window\n");
        } else if (strcmp(step, "input") == 0) {
            RunInput();
        } else if (strcmp(step, "hold-lock") == 0) {
            i += Need(argc, i, 2, step);
            HoldLock(a[0], strtoul(a[1], NULL, 10));
        } else if (strcmp(step, "start-at") == 0) {
            i += Need(argc, i, 1, step);
            WaitUntil(atoll(a[0]));
        } else if (strcmp(step, "play") == 0) {
            i += Need(argc, i, 4, step);
            Play(atoi(a[0]), atoi(a[1]), a[2], atoi(a[3]));
        } else {
            Fail(2, "unknown-step", step);
        }
    }
    printf("done\n");
    return 0;
}
