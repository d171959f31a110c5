// The system's own implementation of the platform interface. There is one
// declaration for both systems; platform/win32 and platform/posix each
// define its members, one file per concept, and only one of the two folders
// is built.
#pragma once

#include "platform/platform.h"

namespace hs {

class SystemServices : public Platform {
public:
    bool ModulePath(ModuleHandle module, char* out, std::size_t size) override;
    bool ExecutablePath(char* out, std::size_t size) override;
    bool UserName(char* out, std::size_t size) override;

    bool GetAppDataFolder(AppDataFolder which, char* out) override;
    bool AppendPath(char* path, const char* part) override;
    bool CreateFolder(const char* path) override;
    bool MayKeepFilesIn(const char* folder) override;

    KeyHandle OpenMachineKey(const char* path) override;
    KeyHandle CreateUserKey(const char* path) override;
    bool QueryValue(KeyHandle key, const char* name, ValueType* type, void* data,
                    std::uint32_t* size) override;
    bool SetValue(KeyHandle key, const char* name, ValueType type, const void* data,
                  std::uint32_t size) override;
    void CloseKey(KeyHandle key) override;

    void ShowErrorBox(const char* text, const char* caption) override;

    bool MapFile(const char* path, bool writable, FileMapping* out) override;
    void UnmapFile(FileMapping* m) override;
    bool ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) override;
    FileHandle CreateFileForWrite(const char* path) override;
    bool WriteFile(FileHandle file, const void* data, std::uint32_t size) override;
    bool SeekFile(FileHandle file, std::uint32_t offset) override;
    bool FlushFile(FileHandle file) override;
    bool CloseFile(FileHandle file) override;
    bool RenameOver(const char* from, const char* to) override;
    bool RemoveFile(const char* path) override;
    LockResult TakeFileLock(const char* path, LockKind kind, std::uint32_t timeoutMs,
                            LockHandle* out) override;
    void ReleaseFileLock(LockHandle lock) override;
    bool ReadFileStamp(const char* path, FileStamp* out) override;
    std::uint32_t ProcessId() override;
    bool ProcessRunning(std::uint32_t id) override;
    NameMatch FindFileName(const char* path, char* out, std::size_t size) override;
    bool VisitFolder(const char* folder, FolderVisitor visit, void* context) override;

    bool TempFolder(char* out, std::size_t size) override;
    FileHandle CreatePageFile(const char* path) override;
    bool PageImagesPath(const char* libraryPath, char* out, std::size_t size) override;
    bool OpenUrl(const char* url) override;
    bool NewUuid(unsigned char* out) override;

    ResourceHandle LoadResource(ModuleHandle module, const char* name, const void** data,
                                std::uint32_t* size) override;
    void FreeResource(ResourceHandle resource) override;

    bool DefaultAnsiCodePageText(char* out) override;
    int WideToCodePage(std::uint32_t codePage, const std::uint16_t* units, int count, char* out,
                       int outSize) override;

    std::uint32_t TickCount() override;
    void Sleep(std::uint32_t milliseconds) override;
    SystemTimeUtc CurrentTimeUtc() override;
    bool ReadCycleCounter(std::uint64_t* value) override;
    bool Md5(const void* data, std::size_t size, unsigned char digest[16]) override;

    HookHandle InstallKeyboardHook(KeyHandler handler) override;
    HookHandle InstallMouseHook(MouseHandler handler) override;
    void RemoveHook(HookHandle hook) override;
    void CursorPos(std::int32_t* x, std::int32_t* y) override;
    void ReportMouseEvent(const MouseEvent& event) override;
    void ReportKeyEvent(KeyEvent event) override;

    void LastErrorText(char* out, std::size_t size) override;
    bool LastErrorIsNotFound() override;
    bool DiagnosticsWanted() override;
    void WriteDiagnostic(const char* line) override;
};

}  // namespace hs
