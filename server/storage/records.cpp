#include "server/storage/records.h"

namespace hs::server {

const char* VerdictName(StoredVerdict verdict) {
    switch (verdict) {
    case StoredVerdict::Accepted: return "accepted";
    case StoredVerdict::Flagged: return "flagged";
    case StoredVerdict::Rejected: return "rejected";
    }
    return "accepted";
}

std::optional<StoredVerdict> VerdictFromName(const std::string& name) {
    for (StoredVerdict v : {StoredVerdict::Accepted, StoredVerdict::Flagged, StoredVerdict::Rejected}) {
        if (name == VerdictName(v)) return v;
    }
    return std::nullopt;
}

}  // namespace hs::server
