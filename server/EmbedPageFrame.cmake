# Writes OUTPUT, a C++ source with the frame of the server's pages, taken
# from the library's send page TEMPLATE (resources/HScoreSend.htm) so that the
# server's pages keep the look of the library's: its head and style, the
# banner, the picture and the footer. The images come from the server
# (/KRHSImages/), the text is UTF-8, and the three pieces are
#   head    up to the text cell beside the picture (the page's title %TITLE%)
#   middle  from the end of that cell to the cell of the table row below
#   tail    from the end of that cell to the end
# The styles in EXTRA_STYLE are added to the template's.
file(READ ${TEMPLATE} page)
file(READ ${EXTRA_STYLE} extra)

function(hs_cut text marker after_marker out_before out_after)
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE}: no \"${marker}\" to cut the server's page frame at")
  endif()
  if(after_marker)
    string(LENGTH "${marker}" length)
    math(EXPR at "${at} + ${length}")
  endif()
  string(SUBSTRING "${text}" 0 ${at} before)
  string(SUBSTRING "${text}" ${at} -1 after)
  set(${out_before} "${before}" PARENT_SCOPE)
  set(${out_after} "${after}" PARENT_SCOPE)
endfunction()

string(REPLACE "file:///%APP_PATH%/KRHSImages/" "/KRHSImages/" page "${page}")
string(REPLACE "charset=windows-1252" "charset=utf-8" page "${page}")
string(REGEX REPLACE "<title>[^<]*</title>" "<title>%TITLE%</title>" page "${page}")
string(REPLACE "-->\n</style>" "${extra}-->\n</style>" page "${page}")

hs_cut("${page}" "<td valign=\"top\">\n" TRUE head rest)
hs_cut("${rest}" "</form>\n" TRUE _ rest)
hs_cut("${rest}" "<td colspan=\"5\" bgcolor=\"#EFF5E4\">\n" TRUE middle rest)
hs_cut("${rest}" "</table>\n" TRUE _ rest)
hs_cut("${rest}" "          </td>\n" FALSE _ tail)

foreach(piece head middle tail)
  string(REPLACE "%TITLE%" "" checked "${${piece}}")
  if(checked MATCHES "%[A-Z_]+%")
    message(FATAL_ERROR "${TEMPLATE}: a placeholder is left in the server's page frame (${piece}): ${CMAKE_MATCH_0}")
  endif()
endforeach()

file(WRITE ${OUTPUT}.tmp
"// Written by server/EmbedPageFrame.cmake from resources/HScoreSend.htm; do not edit.
#include \"server/app/page_frame.h\"

namespace hs::server {

extern const char* const kPageFrameHead = R\"frame(${head})frame\";
extern const char* const kPageFrameMiddle = R\"frame(${middle})frame\";
extern const char* const kPageFrameTail = R\"frame(${tail})frame\";

}  // namespace hs::server
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
