/*
 * Reads the version resource of a file as Windows programs do (Explorer's
 * properties, installers): GetFileVersionInfoSizeA, GetFileVersionInfoA and
 * VerQueryValueA. Prints one "key=value" line each:
 *
 *   hscore_version_reader.exe FILE
 *
 *   FILEVERSION=a,b,c,d      the fixed part (VS_FIXEDFILEINFO)
 *   PRODUCTVERSION=a,b,c,d
 *   FILETYPE=n               2 for a DLL
 *   Translation=llllcccc     the first language and code page
 *   <Name>=<text>            the strings of that language's block, or
 *                            <Name> missing
 *   done
 *
 * Exit code 0 when the resource was read, 1 when there is none, 2 for a
 * usage error.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static const char* const kStrings[] = {"CompanyName",  "FileDescription", "FileVersion",
                                       "InternalName", "LegalCopyright",  "OriginalFilename",
                                       "ProductName",  "ProductVersion"};

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    if (size == 0) {
        printf("no version resource in %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    void* info = malloc(size);
    if (!info || !GetFileVersionInfoA(argv[1], 0, size, info)) {
        printf("GetFileVersionInfoA failed (error %lu)\n", GetLastError());
        return 1;
    }

    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (!VerQueryValueA(info, "\\", (void**)&fixed, &length) || length < sizeof *fixed ||
        fixed->dwSignature != 0xFEEF04BDu) {
        printf("no fixed version information\n");
        return 1;
    }
    printf("FILEVERSION=%u,%u,%u,%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    printf("PRODUCTVERSION=%u,%u,%u,%u\n", HIWORD(fixed->dwProductVersionMS),
           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
           LOWORD(fixed->dwProductVersionLS));
    printf("FILETYPE=%lu\n", fixed->dwFileType);

    WORD* translation = NULL;
    if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &length) ||
        length < 2 * sizeof(WORD)) {
        printf("no translation\n");
        return 1;
    }
    printf("Translation=%04x%04x\n", translation[0], translation[1]);
    for (size_t i = 0; i < sizeof kStrings / sizeof kStrings[0]; ++i) {
        char path[128];
        snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1],
                 kStrings[i]);
        char* text = NULL;
        if (VerQueryValueA(info, path, (void**)&text, &length) && text)
            printf("%s=%s\n", kStrings[i], text);
        else
            printf("%s missing\n", kStrings[i]);
    }
    free(info);
    printf("done\n");
    return 0;
}
