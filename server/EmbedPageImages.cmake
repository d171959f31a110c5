# Writes OUTPUT, a C++ source holding every file of IMAGES_DIR as a byte
# array in the table that server/app/page_images.cpp reads.
file(GLOB _images RELATIVE ${IMAGES_DIR} ${IMAGES_DIR}/*)
list(SORT _images)
set(_arrays "")
set(_table "")
set(_index 0)
foreach(_name IN LISTS _images)
  file(READ ${IMAGES_DIR}/${_name} _hex HEX)
  string(LENGTH "${_hex}" _hex_length)
  math(EXPR _size "${_hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" _bytes "${_bytes}")
  if(_name MATCHES "\\.png$")
    set(_type "image/png")
  elseif(_name MATCHES "\\.gif$")
    set(_type "image/gif")
  elseif(_name MATCHES "\\.jpe?g$")
    set(_type "image/jpeg")
  else()
    set(_type "application/octet-stream")
  endif()
  string(APPEND _arrays "const unsigned char kImage${_index}[] = {\n${_bytes}\n};\n")
  string(APPEND _table "    {\"${_name}\", \"${_type}\", kImage${_index}, ${_size}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Written by server/EmbedPageImages.cmake from KRHSImages/; do not edit.
#include \"server/app/page_images.h\"

namespace hs::server {
namespace {
${_arrays}}  // namespace

extern const PageImage kPageImages[] = {
${_table}};
extern const std::size_t kPageImageCount = ${_index};

}  // namespace hs::server
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
