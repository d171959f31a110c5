/* The system-specific parts of the demo game; see demo_system.h. */
#if !defined(_WIN32)
#define _GNU_SOURCE /* dladdr */
#endif

#include "demo_system.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HScoreDll.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

/* Copies `text` into `out`; false when it does not fit. */
static bool CopyText(const char* text, char* out, size_t size) {
    return (size_t)snprintf(out, size, "%s", text) < size;
}

/* The folder part of the file path `path`, cut in place. */
static void CutToFolder(char* path) {
    char* last = strrchr(path, '/');
#if defined(_WIN32)
    char* back = strrchr(path, '\\');
    if (!last || (back && back > last)) last = back;
#endif
    if (last) *last = '\0';
}

bool DemoCurrentFolder(char* out, size_t size) {
#if defined(_WIN32)
    DWORD length = GetCurrentDirectoryA((DWORD)size, out);
    return length > 0 && length < size;
#else
    return getcwd(out, size) != NULL;
#endif
}

#if defined(_WIN32)

bool DemoLibraryFolder(char* out, size_t size) {
    HMODULE library = GetModuleHandleA("HScoreDll.dll");
    char path[MAX_PATH];
    DWORD length = library ? GetModuleFileNameA(library, path, sizeof path) : 0;
    if (length == 0 || length >= sizeof path) return false;
    CutToFolder(path);
    return CopyText(path, out, size);
}

bool DemoPageFile(char* out, size_t size) {
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) return false;
    return (size_t)snprintf(out, size, "%skr_hscore.html", folder) < size;
}

/* Wine's own services, absent on Windows. */
typedef const char*(CDECL* WineVersionFn)(void);
typedef char*(CDECL* WineUnixFileNameFn)(const WCHAR*);

static bool UnderWine(void) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void DemoPageFileForUser(const char* page, char* out, size_t size) {
    CopyText(page, out, size);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    WineUnixFileNameFn unixName =
        kernel ? (WineUnixFileNameFn)(void*)GetProcAddress(kernel, "wine_get_unix_file_name") : NULL;
    WCHAR wide[MAX_PATH];
    if (!unixName || !MultiByteToWideChar(CP_ACP, 0, page, -1, wide, MAX_PATH)) return;
    char* linuxPath = unixName(wide);
    if (linuxPath) {
        CopyText(linuxPath, out, size);
        HeapFree(GetProcessHeap(), 0, linuxPath);
    }
}

bool DemoPrepareBrowser(void) {
    /* On Windows the shell opens the page. Wine hands it to the Linux
     * desktop, which needs a display; Wine passes the Linux environment on. */
    if (!UnderWine()) return true;
    return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}

#else /* Linux */

/* The library's SONAME, the name the program loaded it by. */
#define DEMO_TEXT(number) #number
#define DEMO_LIBRARY_SONAME(major) "libHScoreDll.so." DEMO_TEXT(major)

bool DemoLibraryFolder(char* out, size_t size) {
    Dl_info info;
    /* The address of an export, taken inside the library itself. */
    void* library = dlopen(DEMO_LIBRARY_SONAME(HSCOREDLL_VERSION_MAJOR), RTLD_LAZY | RTLD_NOLOAD);
    void* symbol = library ? dlsym(library, "KRHScoreInit") : NULL;
    bool found = symbol && dladdr(symbol, &info) && info.dli_fname && info.dli_fname[0] == '/';
    char path[4096] = "";
    if (found) found = CopyText(info.dli_fname, path, sizeof path);
    if (library) dlclose(library);
    if (!found) return false;
    CutToFolder(path);
    return CopyText(path, out, size);
}

/* The value of the environment variable `name` when it is an absolute path,
 * less trailing slashes; NULL otherwise. */
static const char* AbsoluteFolderVariable(const char* name, char* out, size_t size) {
    const char* value = getenv(name);
    if (!value || value[0] != '/' || !CopyText(value, out, size)) return NULL;
    size_t length = strlen(out);
    while (length > 1 && out[length - 1] == '/') out[--length] = '\0';
    return out;
}

bool DemoPageFile(char* out, size_t size) {
    /* The library's rule (README, "Running on Linux"). */
    char folder[4096];
    if (AbsoluteFolderVariable("XDG_RUNTIME_DIR", folder, sizeof folder))
        return (size_t)snprintf(out, size, "%s/hscoredll/kr_hscore.html", folder) < size;
    const char* base = AbsoluteFolderVariable("TMPDIR", folder, sizeof folder);
    if (!base) base = "/tmp";
    if (strcmp(base, "/") == 0) base = "";
    return (size_t)snprintf(out, size, "%s/hscoredll-%lu/kr_hscore.html", base,
                            (unsigned long)geteuid()) < size;
}

void DemoPageFileForUser(const char* page, char* out, size_t size) { CopyText(page, out, size); }

/* Whether `program` is an executable file in one of the folders of PATH. */
static bool OnPath(const char* program) {
    const char* path = getenv("PATH");
    while (path && *path) {
        const char* end = strchr(path, ':');
        size_t length = end ? (size_t)(end - path) : strlen(path);
        char candidate[4096];
        if (length > 0 && (size_t)snprintf(candidate, sizeof candidate, "%.*s/%s", (int)length, path,
                                           program) < sizeof candidate &&
            access(candidate, X_OK) == 0)
            return true;
        path = end ? end + 1 : NULL;
    }
    return false;
}

bool DemoPrepareBrowser(void) {
    /* A program chosen by the user opens the page whatever the desktop. */
    const char* opener = getenv("HSCORE_URL_OPENER");
    if (opener && opener[0]) return true;
    bool desktop = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
    if (desktop && OnPath("xdg-open")) return true;
    /* No desktop: the library starts "true" instead of xdg-open, which would
     * fall back to a text-mode browser or fail. */
    setenv("HSCORE_URL_OPENER", "true", 1);
    return false;
}

#endif
