// The name of the user the process runs as: the password database entry of
// the effective user, else the login name the environment gives.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/bounded_copy.h"
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

// The effective user's name in the password database, or null when it has
// no entry there. `buffer` holds the entry's texts.
const char* PasswordEntryName(std::vector<char>& buffer) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_name || !result->pw_name[0])
        return nullptr;
    return result->pw_name;
}

const char* EnvironmentName() {
    for (const char* variable : {"USER", "LOGNAME"}) {
        const char* name = std::getenv(variable);
        if (name && name[0]) return name;
    }
    return nullptr;
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::UserName(char* out, std::size_t size) {
    std::vector<char> buffer;
    const char* name = PasswordEntryName(buffer);
    if (!name) name = EnvironmentName();
    return name && CopyBounded(name, out, size);
}

}  // namespace hs
