// The files of resources/ and their companions, compiled into the Linux
// library by the build (see cmake/WriteResourceTable.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hs::posix {

struct EmbeddedResource {
    const char* name;  // the resource name in capitals, e.g. "HSCOREDATA.XML.CRC"
    const unsigned char* data;
    std::uint32_t size;
};

// kEmbeddedResourceCount rows, then a row of nulls.
extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

}  // namespace hs::posix
