#include "tools/hscore/stored_file_view.h"

#include "score/entry_image.h"
#include "score/image_reader.h"
#include "score/save_file_header.h"

namespace hs::tool {

namespace {

constexpr std::uint32_t kTableHeaderSize = 4 + 4 + kEntryTextSize;
constexpr std::uint32_t kOffsetTableStart = kSaveHeaderSize + kTableHeaderSize;

}  // namespace

ScoreFileView ViewScoreFile(const unsigned char* data, std::uint32_t size) {
    ScoreFileView view;
    ImageReader in(data, size);
    if (!in.Seek(kSaveHeaderSize) || !in.ReadU32(&view.complNumb) ||
        !in.ReadU32(&view.hscoreNumb) || !in.Read(view.lastName, sizeof view.lastName))
        return view;
    view.tableHeaderRead = true;

    const std::uint64_t slots = std::uint64_t{view.complNumb} * view.hscoreNumb;
    if (slots > in.Remaining() / 4) return view;
    view.offsetTableFits = true;
    view.slotCount = slots;
    return view;
}

SlotView ViewSlot(const unsigned char* data, std::uint32_t size, const ScoreFileView& view,
                  std::uint64_t index) {
    SlotView slot;
    slot.mode = static_cast<std::uint32_t>(index / view.hscoreNumb);
    slot.rank = static_cast<std::uint32_t>(index % view.hscoreNumb);
    slot.offset = ImageReader::LoadU32(data + kOffsetTableStart + index * 4);
    ImageReader image(data, size);
    slot.decoded = image.Seek(slot.offset) && DecodeEntryImage(image, slot.entry);
    if (slot.decoded) slot.end = image.Position();
    return slot;
}

SavedGameView ViewSavedGame(const unsigned char* data, std::uint32_t size) {
    SavedGameView view;
    ImageReader in(data, size);
    view.decoded = in.Seek(kSaveHeaderSize) && DecodeEntryImage(in, view.entry);
    if (view.decoded) view.end = in.Position();
    return view;
}

}  // namespace hs::tool
