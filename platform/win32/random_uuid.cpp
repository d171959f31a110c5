// New random UUIDs from the system.
#include <windows.h>
#include <rpc.h>

#include <cstring>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::NewUuid(unsigned char* out) {
    static_assert(sizeof(UUID) == 16, "UUID is 16 bytes");
    UUID uuid{};
    const RPC_STATUS status = UuidCreate(&uuid);
    std::memcpy(out, &uuid, sizeof uuid);
    return status == RPC_S_OK || status == RPC_S_UUID_LOCAL_ONLY;
}

}  // namespace hs
