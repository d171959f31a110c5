#include "score/score_file.h"

#include <cstring>
#include <utility>
#include <vector>

#include "frame/diagnostics.h"
#include "frame/file_bytes.h"
#include "score/entry_image.h"
#include "score/image_reader.h"
#include "score/image_writer.h"
#include "score/save_file_header.h"
#include "score/save_file_writer.h"
#include "score/storage_path.h"

namespace hs {

namespace {

constexpr std::uint32_t kTableHeaderSize = 4 + 4 + kEntryTextSize;
constexpr std::uint32_t kOffsetTableStart = kSaveHeaderSize + kTableHeaderSize;

// The size of the table's score file.
std::uint64_t ScoreFileSize(const HScoreTable& table) {
    std::uint64_t size = kOffsetTableStart + std::uint64_t{table.Entries.size()} * 4;
    for (const HScoreEntry& entry : table.Entries) size += AppendedImageSize(entry);
    return size;
}

// Appends everything after the header: the table's header, the offset
// table (each image's place follows from the sizes of those before it) and
// the images. The file is at most kMaxScoreFileSize long, so the offsets fit.
void AppendScoreImage(HScoreTable& table, ImageWriter& image) {
    image.AppendU32(table.ComplNumb);
    image.AppendU32(table.HScoreNumb);
    image.Append(table.LastName, kEntryTextSize);
    std::uint64_t offset = kOffsetTableStart + std::uint64_t{table.Entries.size()} * 4;
    for (const HScoreEntry& entry : table.Entries) {
        image.AppendU32(static_cast<std::uint32_t>(offset));
        offset += AppendedImageSize(entry);
    }
    for (HScoreEntry& entry : table.Entries) AppendEntryImage(entry, image);
}

// Whether the entry images of all `slots` slots lie one after another in
// slot order, the first right after the offset table and the last ending at
// the end of the file, as the writer lays them out. Anything else (images
// shared by several slots, overlapping, out of order, with gaps or bytes
// after them) is a damaged or crafted file: shared images would multiply
// the memory a load costs by the number of slots.
bool ImagesFollowInSlotOrder(const FileBytes& file, std::uint32_t slots) {
    const unsigned char* data = file.Data();
    std::uint64_t next = kOffsetTableStart + std::uint64_t{slots} * 4;
    for (std::uint32_t i = 0; i < slots; ++i) {
        if (ImageReader::LoadU32(data + kOffsetTableStart + std::size_t{i} * 4) != next)
            return false;
        if (next + sizeof(FixedBlock) > file.Size()) return false;
        FixedBlock fixed;
        std::memcpy(&fixed, data + next, sizeof fixed);
        next += EntryImageSize(fixed);
    }
    return next == file.Size();
}

// Reads the slots of a score file's image into the table; false, with the
// table as it was, when the image is not a whole score file.
bool ReadScoreImage(HScoreTable& table, const FileBytes& file) {
    if (!SaveHeaderMatches(file.Data(), file.Size(), kScoreFileMagic)) return false;

    ImageReader in(file.Data(), file.Size());
    std::uint32_t fileComplNumb = 0;
    std::uint32_t fileHScoreNumb = 0;
    char lastName[kEntryTextSize];
    in.Seek(kSaveHeaderSize);
    if (!in.ReadU32(&fileComplNumb) || !in.ReadU32(&fileHScoreNumb) ||
        !in.Read(lastName, sizeof lastName))
        return false;
    const std::uint64_t fileSlots = std::uint64_t{fileComplNumb} * fileHScoreNumb;
    if (fileSlots > in.Remaining() / 4) return false;  // the offset table passes the end
    if (!ImagesFollowInSlotOrder(file, static_cast<std::uint32_t>(fileSlots))) return false;

    // Decode every slot of the overlap first, and change the table only
    // once all of them have been read whole.
    const std::uint32_t modes = fileComplNumb < table.ComplNumb ? fileComplNumb : table.ComplNumb;
    const std::uint32_t ranks =
        fileHScoreNumb < table.HScoreNumb ? fileHScoreNumb : table.HScoreNumb;
    struct ReadSlot {
        HScoreEntry* slot;
        HScoreEntry entry;
    };
    std::vector<ReadSlot> read;
    if (table.HasSlots()) {
        read.reserve(std::size_t{modes} * ranks);
        for (std::uint32_t m = 0; m < modes; ++m) {
            for (std::uint32_t r = 0; r < ranks; ++r) {
                const std::uint64_t index = std::uint64_t{m} * fileHScoreNumb + r;
                const std::uint32_t offset =
                    ImageReader::LoadU32(file.Data() + kOffsetTableStart + index * 4);
                ImageReader image(file.Data(), file.Size());
                read.push_back({table.Slot(m, r), HScoreEntry{}});
                if (!image.Seek(offset) || !DecodeEntryImage(image, read.back().entry))
                    return false;
            }
        }
    }

    std::memcpy(table.LastName, lastName, kEntryTextSize);
    table.LastName[kEntryTextSize] = '\0';
    for (ReadSlot& r : read) InstallReadEntry(*r.slot, std::move(r.entry));
    table.SyncNameTexts();
    return true;
}

}  // namespace

bool SaveScoreFile() {
    HScoreTable& table = Table();
    if (!table.HasSlots()) return false;
    char path[kMaxPath];
    if (!StoragePath(kScoreFileName, path)) {
        ReportFailure("no storage folder, the score file is not saved", kScoreFileName);
        return false;
    }
    try {
        // What could not be read back is not written either.
        const std::uint64_t size = ScoreFileSize(table);
        if (size > kMaxScoreFileSize) {
            ReportFailure("the score file would be too large to read back, it is not saved", path);
            return false;
        }
        SaveFileWriter file(kScoreFileMagic, static_cast<std::uint32_t>(size));
        if (!file.Begin(path)) return false;
        AppendScoreImage(table, file.Image());
        return file.Finish();
    } catch (...) {  // no buffer for the image
        ReportFailure("out of memory, the score file is not saved", path);
        return false;
    }
}

bool LoadScoreFile() {
    HScoreTable& table = Table();
    FileBytes file;
    // No score file yet is no failure: the first game writes it.
    if (!ReadStoredFile(kScoreFileName, kMaxScoreFileSize, file,
                        {"cannot read the score file", nullptr}))
        return false;
    if (!ReadScoreImage(table, file)) {
        char path[kMaxPath];
        ReportFailure("the score file is damaged or of another kind, its scores are not used",
                      StoragePath(kScoreFileName, path) ? path : kScoreFileName);
        return false;
    }
    return true;
}

}  // namespace hs
