// The one interface between the portable library logic and the operating
// system. frame/, score/, report/ and exports/ include this header and never
// a system header; platform/win32 and platform/posix each implement it.
//
// Tests replace the active implementation with SetPlatform(), usually with a
// subclass of the real one that overrides a few services (clock, dialogs,
// browser, stores).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace hs {

// Path separator used wherever the library joins or cuts a path.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Size of every fixed path buffer: the classic MAX_PATH on Windows, the
// system's PATH_MAX on Linux.
#ifdef _WIN32
constexpr std::size_t kMaxPath = 260;
#else
constexpr std::size_t kMaxPath = 4096;
#endif

// Opaque handles of the platform layer. nullptr is "no handle".
using ModuleHandle = void*;
using FileHandle = void*;
using MappingHandle = void*;
using KeyHandle = void*;
using ResourceHandle = void*;
using HookHandle = void*;
using LockHandle = void*;

// Locks of a lock file: shared among readers, or held by one writer.
enum class LockKind { Shared, Exclusive };
enum class LockResult {
    Taken,        // the lock is held
    TimedOut,     // others held it for the whole wait
    Unavailable,  // the lock file cannot be opened or locked at all
};

// What tells one version of a stored file from the next: a file replaced
// or rewritten differs in one of these. All zero for a missing file.
struct FileStamp {
    std::uint64_t volume = 0;     // the file system that holds it
    std::uint64_t id = 0;         // the file within that (inode, file index)
    std::uint64_t size = 0;
    std::uint64_t modified = 0;   // last write, in the system's own units
    std::uint64_t changed = 0;    // last status change (Linux), creation (Windows)
    unsigned char head[16] = {};  // the first bytes, zero past the end

    bool operator==(const FileStamp& o) const {
        for (int i = 0; i < 16; ++i)
            if (head[i] != o.head[i]) return false;
        return volume == o.volume && id == o.id && size == o.size && modified == o.modified &&
               changed == o.changed;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// Well-known application-data folders.
enum class AppDataFolder {
    MachineWide,  // CSIDL_COMMON_APPDATA
    PerUser,      // CSIDL_APPDATA
};

// Value types of the key/value store (the registry's numbering).
constexpr std::uint32_t kValueText = 1;    // REG_SZ
constexpr std::uint32_t kValueBinary = 3;  // REG_BINARY

// A calendar time in UTC, laid out as the Windows SYSTEMTIME.
struct SystemTimeUtc {
    std::uint16_t year;
    std::uint16_t month;
    std::uint16_t dayOfWeek;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t milliseconds;
};
static_assert(sizeof(SystemTimeUtc) == 16, "SYSTEMTIME layout");

// A whole file mapped into memory; filled by Platform::MapFile.
struct FileMapping {
    FileHandle file = nullptr;        // the open file, nullptr when none
    MappingHandle mapping = nullptr;  // the mapping object, nullptr when none
    void* view = nullptr;             // first byte of the view, nullptr when none
    std::uint32_t size = 0;           // size of the file at open
};

// The content of a file read whole (Platform::ReadWholeFile): one buffer,
// handed to the platform unfilled, so that its bytes are written once, by
// the read.
class FileBuffer {
public:
    const unsigned char* Data() const { return bytes_.get(); }
    std::uint32_t Size() const { return size_; }
    // Room for `size` bytes, whatever they hold; nullptr (and empty) when
    // the memory cannot be had.
    unsigned char* Allocate(std::uint32_t size) {
        Clear();
        bytes_.reset(new (std::nothrow) unsigned char[size ? size : 1]);
        size_ = bytes_ ? size : 0;
        return bytes_.get();
    }
    void Clear() {
        bytes_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::uint32_t size_ = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // --- module and process --------------------------------------------
    // Full path of the given module's file (GetModuleFileNameA). False when
    // the path does not fit in `size` bytes with its terminator.
    virtual bool ModulePath(ModuleHandle module, char* out, std::size_t size) = 0;
    // Full path of the host process's executable.
    virtual bool ExecutablePath(char* out, std::size_t size) = 0;
    // Name of the user the process runs as (GetUserNameA); false when it does
    // not fit in `size` bytes with its terminator.
    virtual bool UserName(char* out, std::size_t size) = 0;

    // --- folders and paths ---------------------------------------------
    // Path of a well-known application-data folder, created when absent.
    // `out` holds kMaxPath bytes.
    virtual bool GetAppDataFolder(AppDataFolder which, char* out) = 0;
    // Appends one path part with a separator between (PathAppendA). `path`
    // holds kMaxPath bytes; false, with `path` unchanged, when it would not fit.
    virtual bool AppendPath(char* path, const char* part) = 0;
    // Creates one folder level; an existing folder counts as failure. On
    // Linux a folder made in a setgid folder gets that folder's group and
    // mode 02775 (so that the group's members may write to it), else 0755.
    virtual bool CreateFolder(const char* path) = 0;
    // Whether this user may keep its files in `folder`, made below the
    // machine-wide application-data folder: it can create and replace files
    // there, and (on Linux) no level below the data folder is a link or can
    // be changed by anyone but the user, root and the members of one of the
    // user's groups. When not, the per-user folder serves instead.
    virtual bool MayKeepFilesIn(const char* folder) = 0;

    // --- key/value store (registry) ------------------------------------
    // Opens a machine-wide key below HKEY_LOCAL_MACHINE for reading.
    virtual KeyHandle OpenMachineKey(const char* path) = 0;
    // Opens a per-user key below HKEY_CURRENT_USER, creating it when absent.
    virtual KeyHandle CreateUserKey(const char* path) = 0;
    // Reads a value. `data` may be null to learn type and size only. On entry
    // *size is the buffer size; on success it is the value's size. A value
    // larger than the buffer fails.
    virtual bool QueryValue(KeyHandle key, const char* name, std::uint32_t* type, void* data,
                            std::uint32_t* size) = 0;
    // Writes a value, replacing one of the same name.
    virtual bool SetValue(KeyHandle key, const char* name, std::uint32_t type, const void* data,
                          std::uint32_t size) = 0;
    virtual void CloseKey(KeyHandle key) = 0;

    // --- user interface -------------------------------------------------
    // Modal error box with no owner window and the error icon.
    virtual void ShowErrorBox(const char* text, const char* caption) = 0;

    // --- files -------------------------------------------------------------
    // Maps an existing, non-empty file whole, read-only or read-write.
    // Handles opened before a failure stay in `out` for UnmapFile to close.
    virtual bool MapFile(const char* path, bool writable, FileMapping* out) = 0;
    // Flushes (when mapped) and unmaps the view, closes both handles, and
    // resets `m` to the empty state. Harmless on an empty mapping.
    virtual void UnmapFile(FileMapping* m) = 0;

    // Reads an existing, non-empty regular file whole into `out` with
    // ordinary reads, so that a file cut short meanwhile is a failed read and
    // never a fault. A file larger than `maxSize` bytes is refused before
    // any byte is read; so is one that changes its size while it is read.
    // `out` is empty after a failure.
    virtual bool ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) = 0;

    // Creates or truncates a file for writing, others may read meanwhile.
    // On Linux a symbolic link, pipe or device under the name is never
    // written to: that fails.
    virtual FileHandle CreateFileForWrite(const char* path) = 0;
    // Writes all bytes at the current position; false on any shortfall.
    virtual bool WriteFile(FileHandle file, const void* data, std::uint32_t size) = 0;
    // Moves the position to an absolute offset from the start.
    virtual bool SeekFile(FileHandle file, std::uint32_t offset) = 0;
    // Forces written data to the disk (FlushFileBuffers / fsync).
    virtual bool FlushFile(FileHandle file) = 0;
    // Closes the file; false when the close reports a write error.
    virtual bool CloseFile(FileHandle file) = 0;
    // Replaces `to` by `from` in one step, durably (MoveFileExA with
    // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH; rename + folder fsync).
    virtual bool ReplaceFile(const char* from, const char* to) = 0;
    // Removes a file; failures are ignored by callers.
    virtual bool RemoveFile(const char* path) = 0;

    // --- files shared between processes ------------------------------------
    // Takes the lock of the lock file `path`, created when absent (its
    // content is never read or written). Waits at most `timeoutMs` while
    // other processes hold it. The system ends a lock with the process that
    // holds it, so a lock file left behind by a killed process is never held
    // by itself. On Linux a link, pipe or device under the name is not used:
    // Unavailable. *out is the lock when Taken, else nullptr.
    virtual LockResult TakeFileLock(const char* path, LockKind kind, std::uint32_t timeoutMs,
                                    LockHandle* out) = 0;
    // Ends a lock of TakeFileLock; harmless on nullptr.
    virtual void ReleaseFileLock(LockHandle lock) = 0;
    // The stamp of an existing file; false, with *out all zero, when it does
    // not exist or cannot be opened for reading.
    virtual bool ReadFileStamp(const char* path, FileStamp* out) = 0;
    // The identifier of the calling process (GetCurrentProcessId, getpid).
    virtual std::uint32_t ProcessId() = 0;
    // Whether a process of that identifier runs, this user's or another's.
    virtual bool ProcessRunning(std::uint32_t id) = 0;
    // Calls `visit` with the name of every entry of `folder` but "." and
    // "..", in no particular order; false when the folder cannot be read.
    using FolderVisitor = void (*)(const char* name, void* context);
    virtual bool VisitFolder(const char* folder, FolderVisitor visit, void* context) = 0;

    // --- pages in the browser ----------------------------------------------
    // The user's temporary folder for the page file, ending in a separator
    // (GetTempPathA). On Linux a private folder of the user's own (mode 0700,
    // not a symbolic link) below $XDG_RUNTIME_DIR, else below $TMPDIR or
    // /tmp, created when absent; when another user or anything else holds
    // that name, a fresh private folder beside it (mkdtemp) for the rest of
    // the process. False when it cannot be had or does not fit in `size`
    // bytes with its terminator.
    virtual bool TempFolder(char* out, std::size_t size) = 0;
    // Creates the page file anew for writing, others may read it meanwhile
    // (CreateFileA GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
    // FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN). An existing
    // read-only file is not replaced; on Linux a symbolic link is never
    // followed. nullptr when it cannot be created. Written with WriteFile,
    // closed with CloseFile.
    virtual FileHandle CreatePageFile(const char* path) = 0;
    // Asks the system to open `url` in the user's default browser, without
    // waiting for it (ShellExecuteA, default verb, SW_SHOW). Failures are not
    // reported.
    virtual void OpenUrl(const char* url) = 0;

    // --- identifiers --------------------------------------------------------
    // A new random UUID (UuidCreate) as the 16 bytes of the Windows UUID
    // structure in memory order: a 32-bit, two 16-bit fields little-endian,
    // then 8 single bytes; version 4. False when no random source answered;
    // `out` may then hold anything.
    virtual bool NewUuid(unsigned char* out) = 0;

    // --- embedded resources --------------------------------------------
    // Finds, loads and locks the resource of type "stg" named `name` (letter
    // case ignored). Returns the loaded handle (nullptr when not found) and
    // sets *data and *size.
    virtual ResourceHandle LoadResource(ModuleHandle module, const char* name,
                                        const void** data, std::uint32_t* size) = 0;
    virtual void FreeResource(ResourceHandle resource) = 0;

    // --- text conversion -----------------------------------------------
    // The default ANSI code page of the thread's locale as decimal text
    // (GetLocaleInfoA LOCALE_IDEFAULTANSICODEPAGE); `out` holds 16 bytes.
    virtual bool DefaultAnsiCodePageText(char* out) = 0;
    // Converts `count` little-endian UTF-16 units to the numbered code page
    // (0: the system's default 8-bit code page), replacing unmappable
    // characters by the code page's default character. With `out` null,
    // returns the length the output needs. Returns 0 on failure, an unknown
    // code page among them.
    virtual int WideToCodePage(std::uint32_t codePage, const std::uint16_t* units, int count,
                               char* out, int outSize) = 0;

    // --- time ------------------------------------------------------------
    // Milliseconds since system start, 32-bit, wrapping (GetTickCount).
    virtual std::uint32_t TickCount() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    virtual SystemTimeUtc CurrentTimeUtc() = 0;
    // The processor's cycle counter; false when it cannot be read.
    virtual bool ReadCycleCounter(std::uint64_t* value) = 0;

    // --- digests -----------------------------------------------------------
    // The MD5 digest (RFC 1321) of `size` bytes; false when the system's
    // provider fails, and `digest` is then not to be used.
    virtual bool Md5(const void* data, std::size_t size, unsigned char digest[16]) = 0;

    // --- input observation -----------------------------------------------
    // Handlers that receive the input notifications of the calling thread.
    // `message` is the window message identifier (WM_LBUTTONUP is 0x0202);
    // `flags` is the keystroke flags word (bit 30 previous state, bit 31
    // transition state). The platform passes each notification on to other
    // observers after the handler returns.
    using MouseHandler = void (*)(std::uint32_t message, std::int32_t x, std::int32_t y);
    using KeyHandler = void (*)(std::uint32_t flags);
    // Thread hooks of the calling thread (WH_KEYBOARD, WH_MOUSE); nullptr
    // when the hook cannot be installed.
    virtual HookHandle InstallKeyboardHook(KeyHandler handler) = 0;
    virtual HookHandle InstallMouseHook(MouseHandler handler) = 0;
    virtual void RemoveHook(HookHandle hook) = 0;
    // Current cursor position in screen pixels.
    virtual void CursorPos(std::int32_t* x, std::int32_t* y) = 0;
};

// The active implementation: the system's own unless a test installed another.
Platform& Sys();
// Installs `p` as the active implementation (nullptr restores the system's).
// Returns the previous one.
Platform* SetPlatform(Platform* p);
// The system's own implementation.
Platform& SystemPlatform();

}  // namespace hs
