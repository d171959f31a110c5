/*
 * Saves the game in progress to a file and brings it back. On saving, the save name becomes a file
 * name, the size is checked against the limit, and the entry image is appended behind a header by
 * the file writer. On loading, the whole file is read and decoded into a separate entry, which
 * takes the place of the current game only once header, image and length have all been accepted. A
 * failed load by save name ends in a reset game.
 */
#include "score/game_file.h"

#include <cstring>
#include <utility>

#include "frame/diagnostics.h"
#include "frame/file_bytes.h"
#include "score/activity_monitor.h"
#include "score/current_game.h"
#include "score/entry_image.h"
#include "score/image_reader.h"
#include "score/image_writer.h"
#include "score/save_file_header.h"
#include "score/save_file_writer.h"
#include "score/storage_path.h"

namespace hs {

namespace {

constexpr char kGameFilePrefix[] = "HScoreDll_";
constexpr char kGameFileSuffix[] = ".sav";
constexpr char kUnnamedGameFile[] = "HScoreDll_null.sav";

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Works byte by byte, so a character of several bytes gives one underscore for each: "Level 1/a"
// becomes "Level_1_a". The loop stops at the length limit, which leaves room for the terminator in
// a buffer of kMaxPath bytes.
void SanitiseSaveName(const char* name, char* out) {
    std::size_t n = 0;
    for (; n < kMaxSaveNameLength && name[n] != '\0'; ++n)
        out[n] = IsNameCharacter(name[n]) ? name[n] : '_';
    out[n] = '\0';
}

void GameFileName(const char* saveName, char* out) {
    if (!saveName || !*saveName) {
        std::memcpy(out, kUnnamedGameFile, sizeof kUnnamedGameFile);
        return;
    }
    char part[kMaxPath];
    SanitiseSaveName(saveName, part);
    // The prefix goes without its terminator, 10 characters, while the suffix is copied with its
    // own and so ends the string.
    const std::size_t prefix = sizeof kGameFilePrefix - 1;
    const std::size_t length = std::strlen(part);
    std::memcpy(out, kGameFilePrefix, prefix);
    std::memcpy(out + prefix, part, length);
    std::memcpy(out + prefix + length, kGameFileSuffix, sizeof kGameFileSuffix);
}

bool SaveGameFile(const char* fileName) {
    char path[kMaxPath];
    if (!StoragePath(fileName, path)) {
        ReportFailure("no storage folder, the game is not saved", fileName);
        return false;
    }
    try {
        // The writer takes the total size at construction, so it is computed before anything is
        // appended. The pair counts in the fixed block may still be stale here, which is why
        // AppendedImageSize asks the maps themselves.
        const std::uint64_t size = kSaveHeaderSize + AppendedImageSize(CurrentGame());
        if (size > kMaxGameFileSize) {  // it could not be read back
            ReportFailure("the saved game would be too large to read back, it is not saved", path);
            return false;
        }
        SaveFileWriter file(kGameFileMagic, static_cast<std::uint32_t>(size));
        if (!file.Begin(path)) return false;
        AppendEntryImage(CurrentGame(), file.Image());
        return file.Finish();
    } catch (...) {  // no buffer for the image
        ReportFailure("out of memory, the game is not saved", path);
        return false;
    }
}

bool LoadGameFile(const char* fileName) {
    FileBytes file;
    if (!ReadStoredFile(fileName, kMaxGameFileSize, file,
                        {"cannot read the saved game", "no saved game of that name"}))
        return false;
    ImageReader in(file.Data(), file.Size());
    in.Seek(kSaveHeaderSize);
    // Decoding fills this local entry, so an image that fails halfway leaves the current game
    // untouched.
    HScoreEntry decoded;
    // The image fills the file, as the writer lays it out.
    if (!SaveHeaderMatches(file.Data(), file.Size(), kGameFileMagic) ||
        !DecodeEntryImage(in, decoded) || in.Remaining() != 0) {
        char path[kMaxPath];
        ReportFailure("the saved game is damaged or of another kind, a new game starts",
                      StoragePath(fileName, path) ? path : fileName);
        return false;
    }
    InstallReadEntry(CurrentGame(), std::move(decoded));
    return true;
}

bool SaveCurrentGame(const char* saveName) {
    // Comes before the image is built, so that the time credited here is part of what gets stored.
    CreditActiveTime();
    char fileName[kGameFileNameSize];
    GameFileName(saveName, fileName);
    return SaveGameFile(fileName);
}

bool LoadCurrentGame(std::uint32_t mode, const char* saveName) {
    ResetActivityTick();
    char fileName[kGameFileNameSize];
    GameFileName(saveName, fileName);
    const bool ok = LoadGameFile(fileName);
    // LoadGameFile leaves the old game in place when it fails; without this reset that game would
    // carry on under the new request.
    if (!ok) ResetEntry(CurrentGame(), nullptr, 0, 0, 0, 0, mode, nullptr);
    return ok;
}

}  // namespace hs
