#include "frame/companion.h"
#include "frame/mapped_file.h"

namespace hs {

bool OpenVerifiedFile(MappedFile& file, const char* path) {
    char companionPath[kMaxPath];
    bool verified = false;
    // A path whose companion name would not fit counts as not verified.
    if (CompanionName(path, companionPath, sizeof companionPath) &&
        file.Open(path, MappedFile::ModeRead)) {
        MappedFile companion;
        if (companion.Open(companionPath, MappedFile::ModeRead))
            verified = CompanionMatches(file.Data(), file.Size(), companion.Data(), companion.Size());
    }
    if (!verified) file.Close();
    return verified;
}

}  // namespace hs
