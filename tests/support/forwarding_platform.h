// A platform that hands every call to another one (by default the
// system's own). A test platform derives from it and overrides only the
// services it replaces, so that a new method of the interface needs one
// forward here and none in the tests.
#pragma once

#include "platform/platform.h"

namespace hs::test {

class ForwardingPlatform : public Platform {
public:
    explicit ForwardingPlatform(Platform& target = SystemPlatform()) : target_(&target) {}
    Platform& Target() const { return *target_; }

    bool ModulePath(ModuleHandle module, char* out, std::size_t size) override { return target_->ModulePath(module, out, size); }
    bool ExecutablePath(char* out, std::size_t size) override { return target_->ExecutablePath(out, size); }
    bool UserName(char* out, std::size_t size) override { return target_->UserName(out, size); }
    bool GetAppDataFolder(AppDataFolder which, char* out) override { return target_->GetAppDataFolder(which, out); }
    bool AppendPath(char* path, const char* part) override { return target_->AppendPath(path, part); }
    bool CreateFolder(const char* path) override { return target_->CreateFolder(path); }
    bool MayKeepFilesIn(const char* folder) override { return target_->MayKeepFilesIn(folder); }
    KeyHandle OpenMachineKey(const char* path) override { return target_->OpenMachineKey(path); }
    KeyHandle CreateUserKey(const char* path) override { return target_->CreateUserKey(path); }
    bool QueryValue(KeyHandle key, const char* name, ValueType* type, void* data, std::uint32_t* size) override { return target_->QueryValue(key, name, type, data, size); }
    bool SetValue(KeyHandle key, const char* name, ValueType type, const void* data, std::uint32_t size) override { return target_->SetValue(key, name, type, data, size); }
    void CloseKey(KeyHandle key) override { target_->CloseKey(key); }
    void ShowErrorBox(const char* text, const char* caption) override { target_->ShowErrorBox(text, caption); }
    bool MapFile(const char* path, bool writable, FileMapping* out) override { return target_->MapFile(path, writable, out); }
    void UnmapFile(FileMapping* m) override { target_->UnmapFile(m); }
    bool ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) override { return target_->ReadWholeFile(path, maxSize, out); }
    FileHandle CreateFileForWrite(const char* path) override { return target_->CreateFileForWrite(path); }
    bool WriteFile(FileHandle file, const void* data, std::uint32_t size) override { return target_->WriteFile(file, data, size); }
    bool SeekFile(FileHandle file, std::uint32_t offset) override { return target_->SeekFile(file, offset); }
    bool FlushFile(FileHandle file) override { return target_->FlushFile(file); }
    bool CloseFile(FileHandle file) override { return target_->CloseFile(file); }
    bool RenameOver(const char* from, const char* to) override { return target_->RenameOver(from, to); }
    bool RemoveFile(const char* path) override { return target_->RemoveFile(path); }
    LockResult TakeFileLock(const char* path, LockKind kind, std::uint32_t timeoutMs, LockHandle* out) override { return target_->TakeFileLock(path, kind, timeoutMs, out); }
    void ReleaseFileLock(LockHandle lock) override { target_->ReleaseFileLock(lock); }
    bool ReadFileStamp(const char* path, FileStamp* out) override { return target_->ReadFileStamp(path, out); }
    std::uint32_t ProcessId() override { return target_->ProcessId(); }
    bool ProcessRunning(std::uint32_t id) override { return target_->ProcessRunning(id); }
    NameMatch FindFileName(const char* path, char* out, std::size_t size) override { return target_->FindFileName(path, out, size); }
    bool VisitFolder(const char* folder, FolderVisitor visit, void* context) override { return target_->VisitFolder(folder, visit, context); }
    bool TempFolder(char* out, std::size_t size) override { return target_->TempFolder(out, size); }
    FileHandle CreatePageFile(const char* path) override { return target_->CreatePageFile(path); }
    bool PageImagesPath(const char* libraryPath, char* out, std::size_t size) override { return target_->PageImagesPath(libraryPath, out, size); }
    bool OpenUrl(const char* url) override { return target_->OpenUrl(url); }
    bool NewUuid(unsigned char* out) override { return target_->NewUuid(out); }
    ResourceHandle LoadResource(ModuleHandle module, const char* name, const void** data, std::uint32_t* size) override { return target_->LoadResource(module, name, data, size); }
    void FreeResource(ResourceHandle resource) override { target_->FreeResource(resource); }
    bool DefaultAnsiCodePageText(char* out) override { return target_->DefaultAnsiCodePageText(out); }
    int WideToCodePage(std::uint32_t codePage, const std::uint16_t* units, int count, char* out, int outSize) override { return target_->WideToCodePage(codePage, units, count, out, outSize); }
    std::uint32_t TickCount() override { return target_->TickCount(); }
    void Sleep(std::uint32_t milliseconds) override { target_->Sleep(milliseconds); }
    SystemTimeUtc CurrentTimeUtc() override { return target_->CurrentTimeUtc(); }
    bool ReadCycleCounter(std::uint64_t* value) override { return target_->ReadCycleCounter(value); }
    bool Md5(const void* data, std::size_t size, unsigned char digest[16]) override { return target_->Md5(data, size, digest); }
    HookHandle InstallKeyboardHook(KeyHandler handler) override { return target_->InstallKeyboardHook(handler); }
    HookHandle InstallMouseHook(MouseHandler handler) override { return target_->InstallMouseHook(handler); }
    void RemoveHook(HookHandle hook) override { target_->RemoveHook(hook); }
    void CursorPos(std::int32_t* x, std::int32_t* y) override { target_->CursorPos(x, y); }
    void ReportMouseEvent(const MouseEvent& event) override { target_->ReportMouseEvent(event); }
    void ReportKeyEvent(KeyEvent event) override { target_->ReportKeyEvent(event); }
    void LastErrorText(char* out, std::size_t size) override { target_->LastErrorText(out, size); }
    bool LastErrorIsNotFound() override { return target_->LastErrorIsNotFound(); }
    bool DiagnosticsWanted() override { return target_->DiagnosticsWanted(); }
    void WriteDiagnostic(const char* line) override { target_->WriteDiagnostic(line); }

private:
    Platform* target_;
};

}  // namespace hs::test
