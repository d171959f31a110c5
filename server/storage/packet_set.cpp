/*
 * An id's high bits pick a block, its low 16 a bit within it; only Insert makes blocks.
 */
#include "server/storage/packet_set.h"

namespace hs::server {

bool PacketSet::Contains(PacketId id) const {
    const auto bits = static_cast<std::uint64_t>(id);
    const auto block = blocks_.find(bits >> kBlockBits);
    if (block == blocks_.end()) return false;
    // Id 65,600 is bit 64 of block 1: word 1, bit 0.
    const std::uint64_t bit = bits & ((1u << kBlockBits) - 1);
    return (block->second->words[bit / 64] >> (bit % 64)) & 1u;
}

void PacketSet::Insert(PacketId id) {
    const auto bits = static_cast<std::uint64_t>(id);
    // Null for a range's first id.
    std::unique_ptr<Block>& block = blocks_[bits >> kBlockBits];
    if (!block) block = std::make_unique<Block>();
    const std::uint64_t bit = bits & ((1u << kBlockBits) - 1);
    std::uint64_t& word = block->words[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    // Tested before the bit is set, so a duplicate isn't counted.
    if (!(word & mask)) ++size_;
    word |= mask;
}

}  // namespace hs::server
