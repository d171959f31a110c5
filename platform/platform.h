// The one interface between the portable library logic and the operating
// system. frame/, score/, report/ and exports/ include this header and never
// a system header; platform/win32 and platform/posix each implement it.
//
// The contract speaks of the library's own things (input events, values of
// a key store, a stored time stamp); each system's folder translates them to
// its own calls and numbers. Tests replace the active implementation with
// SetPlatform(), usually with the memory platform of tests/support/, which
// forwards to the system's and replaces the clock, dialogs, browser and,
// when asked, the files.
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

// Size of every fixed path buffer, terminator included: the longest path
// the system's file functions take.
#ifdef _WIN32
constexpr std::size_t kMaxPath = 260;
#else
constexpr std::size_t kMaxPath = 4096;
#endif

// Handles of the platform layer. Each points to an object of a type that
// only the implementation knows (its own on each system): the library keeps,
// compares and hands back handles, never looks into them, and cannot pass
// one kind where another is asked for. nullptr is "no handle".
struct ModuleObject;    // a loaded module: the library's own, the host's
struct FileObject;      // an open file
struct MappingObject;   // the mapping of a file into memory
struct KeyObject;       // an open key of the settings store
struct ResourceObject;  // a loaded embedded resource
struct HookObject;      // an installed input hook
struct LockObject;      // a lock taken on a lock file
using ModuleHandle = ModuleObject*;
using FileHandle = FileObject*;
using MappingHandle = MappingObject*;
using KeyHandle = KeyObject*;
using ResourceHandle = ResourceObject*;
using HookHandle = HookObject*;
using LockHandle = LockObject*;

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
    std::uint64_t changed = 0;    // a second time the system keeps of it, ditto
    unsigned char head[16] = {};  // the first bytes, zero past the end

    bool operator==(const FileStamp& o) const {
        for (int i = 0; i < 16; ++i)
            if (head[i] != o.head[i]) return false;
        return volume == o.volume && id == o.id && size == o.size && modified == o.modified &&
               changed == o.changed;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// What Platform::FindFileName found for a name.
enum class NameMatch {
    Found,      // an entry of the name, in its case or another
    Missing,    // no entry of the name in any case
    Ambiguous,  // several entries match it in other cases, none exactly
};

// Well-known application-data folders.
enum class AppDataFolder {
    MachineWide,  // shared by every user of the machine
    PerUser,      // the user's own, following the user from machine to machine
};

// Kinds of the values of the key/value store.
enum class ValueType {
    Text,    // characters and their terminator
    Binary,  // bytes
    Other,   // anything else the store holds; the library uses none
};
constexpr ValueType kValueText = ValueType::Text;
constexpr ValueType kValueBinary = ValueType::Binary;

// A calendar time in UTC, as a result's time stamp keeps it in the score
// file: eight 16-bit fields in this order, 16 bytes.
struct SystemTimeUtc {
    std::uint16_t year;          // e.g. 2007
    std::uint16_t month;         // 1..12
    std::uint16_t dayOfWeek;     // 0 Sunday .. 6 Saturday
    std::uint16_t day;           // 1..31
    std::uint16_t hour;          // 0..23
    std::uint16_t minute;        // 0..59
    std::uint16_t second;        // 0..59
    std::uint16_t milliseconds;  // 0..999
};
static_assert(sizeof(SystemTimeUtc) == 16, "the stored time stamp is 16 bytes");

// One pointer (mouse) event of the game's thread: where the pointer is, and
// whether the event releases the left, right or middle button. Every other
// event of the pointer (a move, a press, a double click, the wheel, another
// button) is a Position.
struct MouseEvent {
    enum class Kind { Position, ButtonRelease };
    Kind kind = Kind::Position;
    std::int32_t x = 0;  // screen pixels
    std::int32_t y = 0;
};

// One keyboard event of the game's thread: a key goes down, goes down again
// while held (the keyboard's auto-repeat), or is released.
enum class KeyEvent { Press, Repeat, Release };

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

// No method may be named like a macro of the Windows headers (ReplaceFile,
// DeleteFile, CreateFile, GetUserName, ...): a file that includes
// <windows.h> first would declare another name than the portable code
// calls. The Windows build fails on such a name (cmake/PlatformNameCheck.cmake).
class Platform {
public:
    virtual ~Platform() = default;

    // --- module and process --------------------------------------------
    // Full path of the given module's file. False when the path does not fit
    // in `size` bytes with its terminator.
    virtual bool ModulePath(ModuleHandle module, char* out, std::size_t size) = 0;
    // Full path of the host process's executable.
    virtual bool ExecutablePath(char* out, std::size_t size) = 0;
    // Name of the user the process runs as; false when it does not fit in
    // `size` bytes with its terminator.
    virtual bool UserName(char* out, std::size_t size) = 0;

    // --- folders and paths ---------------------------------------------
    // Path of a well-known application-data folder, created when absent.
    // `out` holds kMaxPath bytes.
    virtual bool GetAppDataFolder(AppDataFolder which, char* out) = 0;
    // Appends one path part with one separator between. `path` holds
    // kMaxPath bytes; false, with `path` unchanged, when it would not fit.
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

    // --- key/value store ------------------------------------------------
    // Keys named by paths of parts separated by backslashes, letter case
    // ignored, each holding named values of a ValueType.
    // Opens a machine-wide key for reading (the portal's installer writes it).
    virtual KeyHandle OpenMachineKey(const char* path) = 0;
    // Opens a key of the user's own, creating it when absent.
    virtual KeyHandle CreateUserKey(const char* path) = 0;
    // Reads a value. `data` may be null to learn type and size only. On entry
    // *size is the buffer size; on success it is the value's size. A value
    // larger than the buffer fails.
    virtual bool QueryValue(KeyHandle key, const char* name, ValueType* type, void* data,
                            std::uint32_t* size) = 0;
    // Writes a text or binary value, replacing one of the same name.
    virtual bool SetValue(KeyHandle key, const char* name, ValueType type, const void* data,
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
    // Forces written data to the disk.
    virtual bool FlushFile(FileHandle file) = 0;
    // Closes the file; false when the close reports a write error.
    virtual bool CloseFile(FileHandle file) = 0;
    // Renames `from` over `to` in one step, durably: a reader sees the old
    // file or the new one, never neither, and the new one survives a crash
    // once this returns true.
    virtual bool RenameOver(const char* from, const char* to) = 0;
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
    // The identifier of the calling process.
    virtual std::uint32_t ProcessId() = 0;
    // Whether a process of that identifier runs, this user's or another's.
    virtual bool ProcessRunning(std::uint32_t id) = 0;
    // The path under which the file `path` is found when names are matched
    // as Windows matches them, ignoring ASCII letter case: `path` itself
    // when an entry of exactly that name exists; on Linux, else the one
    // entry of its folder whose name matches the last part of `path` in
    // another case (two or more such entries and none exact: Ambiguous, as
    // none of them is more the file than another). On Windows, whose names
    // ignore case, `path` itself, unchecked: the read that follows tells
    // whether the file is there. `out` (`size` bytes) holds the path when
    // Found; Missing also when it does not fit.
    virtual NameMatch FindFileName(const char* path, char* out, std::size_t size) = 0;
    // Calls `visit` with the name of every entry of `folder` but "." and
    // "..", in no particular order; false when the folder cannot be read.
    using FolderVisitor = void (*)(const char* name, void* context);
    virtual bool VisitFolder(const char* folder, FolderVisitor visit, void* context) = 0;

    // --- pages in the browser ----------------------------------------------
    // The user's temporary folder for the page file, ending in a separator.
    // On Linux a private folder of the user's own (mode 0700,
    // not a symbolic link) below $XDG_RUNTIME_DIR, else below $TMPDIR or
    // /tmp, created when absent; when another user or anything else holds
    // that name, a fresh private folder beside it (mkdtemp) for the rest of
    // the process. False when it cannot be had or does not fit in `size`
    // bytes with its terminator.
    virtual bool TempFolder(char* out, std::size_t size) = 0;
    // Creates the page file anew (an existing one is emptied) for writing
    // from start to end, others may read it meanwhile. An existing
    // read-only file is not replaced; on Linux a symbolic link is never
    // followed. nullptr when it cannot be created. Written with WriteFile,
    // closed with CloseFile.
    virtual FileHandle CreatePageFile(const char* path) = 0;
    // A path whose folder (all up to its last separator) holds the folder
    // KRHSImages that the pages of the library at `libraryPath` (its full
    // file name) take their images from: `libraryPath` itself wherever the
    // images are beside the library, and always on Windows. On Linux a
    // library installed without them beside it (the system's, below
    // <prefix>/lib) takes those of its install's data folder
    // (<prefix>/share/HScoreDll/KRHSImages) when that holds them: the path
    // is then that folder's, ending in a separator. False when the path does
    // not fit in `size` bytes with its terminator.
    virtual bool PageImagesPath(const char* libraryPath, char* out, std::size_t size) = 0;
    // Asks the system to open `url` in the user's default browser, shown,
    // without waiting for it. False when the system could not even start
    // what opens it (on Linux the opener program, e.g. no xdg-open; on
    // Windows the shell's answer), with the reason as the last error; what
    // the browser does afterwards is not seen.
    virtual bool OpenUrl(const char* url) = 0;

    // --- identifiers --------------------------------------------------------
    // A new random UUID (version 4) as 16 bytes: its first field (32 bits)
    // and the next two (16 bits each) little-endian, then its 8 single
    // bytes. False when no random source answered; `out` may then hold
    // anything.
    virtual bool NewUuid(unsigned char* out) = 0;

    // --- embedded resources --------------------------------------------
    // Finds and loads the embedded resource named `name` (letter case
    // ignored) among the library's own files built into `module`. Returns the loaded handle (nullptr when not found) and
    // sets *data and *size.
    virtual ResourceHandle LoadResource(ModuleHandle module, const char* name,
                                        const void** data, std::uint32_t* size) = 0;
    virtual void FreeResource(ResourceHandle resource) = 0;

    // --- text conversion -----------------------------------------------
    // The number of the default 8-bit code page of the user's locale as
    // decimal text (e.g. "1252"); `out` holds 16 bytes.
    virtual bool DefaultAnsiCodePageText(char* out) = 0;
    // Converts `count` little-endian UTF-16 units to the numbered code page
    // (0: the system's default 8-bit code page), replacing unmappable
    // characters by the code page's default character. With `out` null,
    // returns the length the output needs. Returns 0 on failure, an unknown
    // code page among them.
    virtual int WideToCodePage(std::uint32_t codePage, const std::uint16_t* units, int count,
                               char* out, int outSize) = 0;

    // --- time ------------------------------------------------------------
    // Milliseconds since system start, 32-bit, wrapping after 49.7 days.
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
    // Handlers that receive the input events of the calling thread. The
    // events reach the game as before: the handler only watches.
    using MouseHandler = void (*)(const MouseEvent& event);
    using KeyHandler = void (*)(KeyEvent event);
    // Hooks on the input of the calling thread, one of each kind at a time;
    // nullptr when the hook cannot be installed.
    virtual HookHandle InstallKeyboardHook(KeyHandler handler) = 0;
    virtual HookHandle InstallMouseHook(MouseHandler handler) = 0;
    virtual void RemoveHook(HookHandle hook) = 0;
    // Current pointer position in screen pixels.
    virtual void CursorPos(std::int32_t* x, std::int32_t* y) = 0;
    // Events the host reports itself, where the system has no hooks on a
    // thread's input (Linux): each reaches the installed handler as if a
    // hook had seen it, and a mouse event moves the cursor position. Where
    // the hooks see the input (Windows) a report does nothing.
    virtual void ReportMouseEvent(const MouseEvent& event) = 0;
    virtual void ReportKeyEvent(KeyEvent event) = 0;

    // --- diagnostics -----------------------------------------------------
    // Lines for a developer about the failures that the exports' results do
    // not show (a page not written, a save that failed). Off unless the
    // developer asks for them (the environment variable HSCORE_LOG), so that
    // games and players see nothing.
    // The system's own text for the error of the last system call that failed
    // on this thread (errno on Linux, GetLastError() on Windows), e.g. "No
    // such file or directory"; empty when there is none to tell. `out` holds
    // `size` bytes. Leaves that error as it was.
    virtual void LastErrorText(char* out, std::size_t size) = 0;
    // Whether the last system call that failed found no file or folder of
    // the name it was given (ENOENT, ENOTDIR; ERROR_FILE_NOT_FOUND,
    // ERROR_PATH_NOT_FOUND): a file not there yet is no failure to tell.
    virtual bool LastErrorIsNotFound() = 0;
    // Whether the lines are wanted. Leaves the last error as it was.
    virtual bool DiagnosticsWanted() = 0;
    // Writes one line (given without its line end) where the developer asked
    // for them; nothing when they are not wanted. Failures are not reported.
    virtual void WriteDiagnostic(const char* line) = 0;
};

// The active implementation: the system's own unless a test installed another.
Platform& Sys();
// Installs `p` as the active implementation (nullptr restores the system's).
// Returns the previous one.
Platform* SetPlatform(Platform* p);
// The system's own implementation.
Platform& SystemPlatform();

}  // namespace hs
