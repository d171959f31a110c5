// Creation of a folder together with its missing parents.
#pragma once

#include <sys/types.h>

#include <string>

namespace hs::posix {

// Creates every missing level of `path` with `mode`; true when the whole
// path then names a folder.
bool MakeFolderTree(const std::string& path, mode_t mode);

// Whether `path` names an existing folder.
bool IsFolder(const std::string& path);

}  // namespace hs::posix
