// A set of packet ids, one bit each: the packets whose results the boards
// in memory hold (live_boards.h), so that a notice of one known already is
// not loaded again, and those kept but never announced are found by their
// ids alone. Ids are dense (the database gives them in turn): a block of
// bits is made for each range of ids in use. Not safe across threads.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "server/storage/records.h"

namespace hs::server {

class PacketSet {
public:
    bool Contains(PacketId id) const;
    void Insert(PacketId id);
    std::size_t Size() const { return size_; }

private:
    static constexpr int kBlockBits = 16;  // ids a block: 65,536 (8 KiB)
    struct Block {
        std::uint64_t words[(1u << kBlockBits) / 64] = {};
    };
    std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace hs::server
