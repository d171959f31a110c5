// The server benchmark's packets made in process (the prefill of the boards
// and the bare insert): one post of the load read and weighed as the server
// reads it, then copies of it, each a packet, a machine's and a play of its
// own with every result accepted under a name of its own, so that each
// result is a player of its own on its board. make_posts.py makes the
// load's bodies alike (series B); the prefill is series A.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/storage/records.h"

namespace hs::bench {

// The packet that the form body `body` posts to `game` of the configuration
// `configPath`, as the server would keep it; none (and `error` told) when
// it is no valid post.
std::optional<server::PacketRecord> PacketOfBody(const std::string& configPath, const std::string& game,
                                                 const std::string& body, std::string* error);

// Copy number `n` of `base` in the series `series` (a hex digit): its own
// digest, one of `machines` machines, its own names, points (the last change
// of its PStat raised with them) and time stamps, every result accepted.
server::PacketRecord BenchPacket(const server::PacketRecord& base, char series, std::int64_t n,
                                 std::int64_t machines, std::int64_t receivedUtc);

}  // namespace hs::bench
