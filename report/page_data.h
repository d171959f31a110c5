// The record passed as the data argument of every expansion of one
// KRHScoreSend or KRHScoreLook call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace hs {

// Created with every field zero at the start of the call, alive for the
// call. Fields in this order.
struct PageData {
    // The upload text (32 digest digits, then Base64), owned by the record
    // and freed with it; null when the call builds no packet.
    unsigned char* Packet = nullptr;
    std::uint32_t PacketLength = 0;
    // The library's folder written as a URL path, zero-terminated.
    char AppPath[kMaxPath] = {};
    // The slot shown by the current section repetition: mode (table row)
    // and rank (column), and the number of repetitions finished.
    std::uint32_t CursorMode = 0;
    std::uint32_t CursorRank = 0;
    std::uint32_t RowsDone = 0;

    PageData() = default;
    ~PageData() { delete[] Packet; }
    PageData(const PageData&) = delete;
    PageData& operator=(const PageData&) = delete;

    // Takes ownership of a packet allocated with new[], freeing any earlier one.
    void AdoptPacket(unsigned char* packet, std::uint32_t length) {
        delete[] Packet;
        Packet = packet;
        PacketLength = packet ? length : 0;
    }
};

}  // namespace hs
