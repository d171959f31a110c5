/*
 * Breaks a count of seconds into UTC calendar fields and prints them, whatever the machine's time
 * zone.
 */
#include "server/admin/utc_text.h"

#include <ctime>

namespace hs::server {

std::string UtcText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}  // namespace hs::server
