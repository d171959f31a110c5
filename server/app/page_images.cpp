#include "server/app/page_images.h"

namespace hs::server {

// Written by the build from KRHSImages/ (server/EmbedPageImages.cmake).
extern const PageImage kPageImages[];
extern const std::size_t kPageImageCount;

const PageImage* FindPageImage(std::string_view name) {
    for (std::size_t i = 0; i < kPageImageCount; ++i)
        if (name == kPageImages[i].name) return &kPageImages[i];
    return nullptr;
}

}  // namespace hs::server
