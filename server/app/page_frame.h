// The frame of the server's pages: the library's send page without its form
// and table (written by the build from resources/HScoreSend.htm, see
// server/EmbedPageFrame.cmake). A page is head (with its title for
// %TITLE%), the text beside the picture, middle, the content of the row
// below, tail.
#pragma once

namespace hs::server {

extern const char* const kPageFrameHead;
extern const char* const kPageFrameMiddle;
extern const char* const kPageFrameTail;

}  // namespace hs::server
