#include "report/template_expander.h"

#include <cstring>
#include <memory>

#include "report/byte_buffer.h"

namespace hs {

namespace {

enum class ScanState : std::uint8_t { Copying, Name };

struct SavedPosition {
    ScanState state;
    int offset;
};

// The saved positions of one expansion. It allocates only when the first
// position is pushed and grows by the byte buffer's rule, so it has no fixed
// depth.
class PositionStack {
public:
    bool Empty() const { return count_ == 0; }
    const SavedPosition& Top() const { return entries_[count_ - 1]; }
    void Pop() {
        if (count_ != 0) --count_;
    }
    void Push(SavedPosition position) {
        if (count_ == capacity_) {
            const std::uint32_t capacity = ByteBuffer::GrownCapacity(capacity_, count_ + 1);
            std::unique_ptr<SavedPosition[]> grown(new SavedPosition[capacity]);
            for (std::uint32_t i = 0; i < count_; ++i) grown[i] = entries_[i];
            entries_ = std::move(grown);
            capacity_ = capacity;
        }
        entries_[count_++] = position;
    }

private:
    std::unique_ptr<SavedPosition[]> entries_;
    std::uint32_t capacity_ = 0;
    std::uint32_t count_ = 0;
};

bool IsNameCharacter(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

// The first row whose name equals the collected one, whatever its kind: a
// row of an unknown kind ends the search there, and the caller copies the
// placeholder as it stood.
const PlaceholderRow* FindRow(const PlaceholderRow* table, unsigned rowCount, const char* name,
                              std::size_t length) {
    if (table == nullptr) return nullptr;
    for (unsigned i = 0; i < rowCount; ++i) {
        const PlaceholderRow& row = table[i];
        if (row.Name != nullptr && std::strlen(row.Name) == length &&
            std::memcmp(row.Name, name, length) == 0)
            return &row;
    }
    return nullptr;
}

void EmitText(EmitFunction emit, void* context, const char* text) {
    if (text == nullptr) return;
    const std::size_t length = std::strlen(text);
    if (length != 0) emit(text, static_cast<int>(length), context);
}

// Writes '%' and the collected name, as they stood in the template.
void EmitAttempt(EmitFunction emit, void* context, const char* name, std::size_t length) {
    emit("%", 1, context);
    if (length != 0) emit(name, static_cast<int>(length), context);
}

}  // namespace

void TemplateExpander::Expand(const void* bytes, int length, EmitFunction emit, void* context,
                              const PlaceholderRow* table, unsigned rowCount, void* data) const {
    if (bytes == nullptr || emit == nullptr || length <= 0) return;
    const unsigned char* in = static_cast<const unsigned char*>(bytes);

    ScanState state = ScanState::Copying;
    int position = 0;
    char name[kMaxPlaceholderName];
    std::size_t nameLength = 0;
    PositionStack stack;

    while (position < length) {
        const unsigned char b = in[position++];
        const char c = static_cast<char>(b);

        if (state == ScanState::Copying) {
            if (b == '%') {
                state = ScanState::Name;
                nameLength = 0;
            } else {
                emit(&c, 1, context);
            }
            continue;
        }

        if (b != '%') {
            if (nameLength < kMaxPlaceholderName && IsNameCharacter(b)) {
                name[nameLength++] = c;
            } else {
                // Not a placeholder after all: copy it with the byte that ended it.
                EmitAttempt(emit, context, name, nameLength);
                emit(&c, 1, context);
                state = ScanState::Copying;
            }
            continue;
        }

        state = ScanState::Copying;
        if (nameLength == 0) {  // "%%"
            emit("%", 1, context);
            continue;
        }
        const PlaceholderRow* row = FindRow(table, rowCount, name, nameLength);
        if (row == nullptr ||
            (row->Kind != KindHandler && row->Kind != KindText && row->Kind != KindDataField)) {
            EmitAttempt(emit, context, name, nameLength);
            emit("%", 1, context);
            continue;
        }
        switch (row->Kind) {
            case KindText:
                EmitText(emit, context, row->Value.Text);
                break;
            case KindDataField:
                if (data != nullptr)
                    EmitText(emit, context, static_cast<const char*>(data) + row->Value.Offset);
                break;
            case KindHandler: {
                if (row->Value.Handler == nullptr) break;
                const int result = row->Value.Handler(emit, context, data);
                if (result == SavePosition) {
                    stack.Push({ScanState::Copying, position});
                } else if (result == DropPosition) {
                    stack.Pop();
                } else if (result == ReturnToPosition && !stack.Empty()) {
                    state = stack.Top().state;
                    position = stack.Top().offset;
                }
                // With no saved position, DropPosition and ReturnToPosition
                // act as Continue.
                break;
            }
        }
    }

    // The template ended inside a name attempt: write it as text.
    if (state == ScanState::Name) EmitAttempt(emit, context, name, nameLength);
}

}  // namespace hs
