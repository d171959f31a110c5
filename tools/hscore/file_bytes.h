// Whole-file input and output of the tool, with one-line errors that name
// the file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace hs::tool {

using Bytes = std::vector<unsigned char>;

// The whole content of the regular file `path`. Throws a ToolError with
// kExitNoFile when it is missing, not a regular file or cannot be read.
Bytes ReadWholeFile(const std::string& path);

// Everything up to the end of `stream` (standard input).
Bytes ReadWholeStream(std::FILE* stream, const std::string& what);

// Replaces `path` by `size` bytes: they are written to a temporary file
// beside it, which then takes its name, so that a reader never sees half
// a file. Throws a ToolError with kExitNoFile on any failure.
void ReplaceWholeFile(const std::string& path, const unsigned char* data, std::size_t size);

}  // namespace hs::tool
