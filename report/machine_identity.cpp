#include "report/machine_identity.h"

#include "frame/diagnostics.h"
#include "platform/platform.h"
#include "report/byte_buffer.h"

namespace hs {

namespace {

// True when the key holds a binary value of exactly the identifier's size,
// and it could be read into `out`.
bool ReadStoredId(KeyHandle key, unsigned char* out) {
    ValueType type = ValueType::Other;
    std::uint32_t size = 0;
    if (!Sys().QueryValue(key, kMachineIdValue, &type, nullptr, &size)) return false;
    if (type != kValueBinary || size != kMachineIdSize) return false;
    unsigned char stored[kMachineIdSize] = {};
    size = kMachineIdSize;
    type = ValueType::Other;
    if (!Sys().QueryValue(key, kMachineIdValue, &type, stored, &size)) return false;
    // The value may have changed between the two queries.
    if (type != kValueBinary || size != kMachineIdSize) return false;
    for (std::uint32_t i = 0; i < kMachineIdSize; ++i) out[i] = stored[i];
    return true;
}

}  // namespace

void FetchMachineId(unsigned char* out) {
    for (std::uint32_t i = 0; i < kMachineIdSize; ++i) out[i] = 0;
    KeyHandle key = Sys().CreateUserKey(kMachineIdKey);
    if (!key)
        ReportSystemFailure("cannot open the key of the machine's identifier, a new one is used",
                            kMachineIdKey);
    if (!key || !ReadStoredId(key, out)) {
        // Whatever the generator leaves in the buffer is used if it fails.
        if (!Sys().NewUuid(out))
            ReportSystemFailure("no random source for the machine's identifier", nullptr);
        if (key && !Sys().SetValue(key, kMachineIdValue, kValueBinary, out, kMachineIdSize))
            ReportSystemFailure("cannot keep the machine's identifier, the next send has another",
                                kMachineIdKey);
    }
    if (key) Sys().CloseKey(key);
}

int MachineIdHandler(EmitFunction, void* context, void*) {
    unsigned char id[kMachineIdSize];
    FetchMachineId(id);
    static_cast<ByteBuffer*>(context)->AppendHex(id, kMachineIdSize);
    return Continue;
}

}  // namespace hs
