#include "frame/file_bytes.h"

#include "frame/companion.h"
#include "platform/platform.h"

namespace hs {

namespace {

// A companion holds exactly 4 bytes; a larger file is never read whole.
constexpr std::uint32_t kCompanionSize = 4;

}  // namespace

bool FileBytes::Read(const char* path, std::uint32_t maxSize) {
    return Sys().ReadWholeFile(path, maxSize, &bytes_);
}

bool ReadVerifiedFile(FileBytes& file, const char* path, std::uint32_t maxSize) {
    char companionPath[kMaxPath];
    bool verified = false;
    // A path whose companion name would not fit counts as not verified.
    if (CompanionName(path, companionPath, sizeof companionPath) && file.Read(path, maxSize)) {
        FileBytes companion;
        if (companion.Read(companionPath, kCompanionSize))
            verified = CompanionMatches(file.Data(), file.Size(), companion.Data(), companion.Size());
    }
    if (!verified) file.Clear();
    return verified;
}

}  // namespace hs
