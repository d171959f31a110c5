// The images of the pages (the folder KRHSImages), built into the server so
// that it serves them under /KRHSImages/ with no files beside it.
#pragma once

#include <cstddef>
#include <string_view>

namespace hs::server {

struct PageImage {
    const char* name;         // "top.png"
    const char* contentType;  // "image/png"
    const unsigned char* bytes;
    std::size_t size;
};

// The image of that file name, null when there is none.
const PageImage* FindPageImage(std::string_view name);

}  // namespace hs::server
