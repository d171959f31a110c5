// Folders: the creation of one with its missing parents, and what kind a
// folder is.
#pragma once

#include <sys/types.h>

#include <string>

namespace hs::posix {

// Creates every missing level of `path` with `mode`; true when the whole
// path then names a folder.
bool MakeFolderTree(const std::string& path, mode_t mode);

// Whether `path` names an existing folder.
bool IsFolder(const std::string& path);

// The folder that holds `path`: all before its last '/', "/" for a name
// in the root folder and "." for a bare name.
std::string ParentFolder(const char* path);

// Whether the folder that holds `path` is setgid: what is made there is the
// folder group's, to be written by its members.
bool IsInSetgidFolder(const char* path);

}  // namespace hs::posix
