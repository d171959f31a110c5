// The names in a folder, and a name found as Windows finds it, whatever
// its letter case.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/bounded_copy.h"
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop stops at the end of the shorter name, and the last comparison then tells a prefix from
// a match: "ab" against "abc" compares the terminator with 'c'. Letters outside ASCII must match
// exactly.
bool SameIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    return *a == *b;
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::VisitFolder(const char* folder, FolderVisitor visit, void* context) {
    DIR* entries = opendir(folder);
    if (!entries) return false;
    while (const dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        visit(entry->d_name, context);
    }
    closedir(entries);
    return true;
}

NameMatch SystemServices::FindFileName(const char* path, char* out, std::size_t size) {
    struct stat info {};
    // The exact name wins without a search. lstat does not follow links, so a link whose target is
    // gone still counts as found.
    if (lstat(path, &info) == 0) return CopyBounded(path, out, size) ? NameMatch::Found : NameMatch::Missing;
    if (errno != ENOENT) return NameMatch::Missing;  // the folder cannot be searched either

    // The folder (the current one for a bare name) and the name in it.
    const char* slash = std::strrchr(path, '/');
    // "dir/a" gives "dir", while "/a" keeps its one slash, as an empty name would not open the
    // root folder.
    const std::string folder = slash ? std::string(path, slash == path ? 1 : slash - path) : ".";
    const char* name = slash ? slash + 1 : path;
    if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return NameMatch::Missing;

    DIR* entries = opendir(folder.c_str());
    if (!entries) return NameMatch::Missing;
    std::string match;
    int matches = 0;
    while (const dirent* entry = readdir(entries)) {
        if (!SameIgnoringAsciiCase(entry->d_name, name)) continue;
        // Counting goes on after the first match, so that two names differing only in case are
        // reported as ambiguous instead of depending on the folder's order.
        if (++matches == 1) match = entry->d_name;
    }
    closedir(entries);
    if (matches == 0) {
        // Set last, since closedir may change errno, which LastErrorIsNotFound reads.
        errno = ENOENT;
        return NameMatch::Missing;
    }
    if (matches > 1) return NameMatch::Ambiguous;
    // The folder part stays as given: "dir/A.XML" with the entry "a.xml" gives "dir/a.xml".
    const std::string found = slash ? std::string(path, slash + 1 - path) + match : match;
    return CopyBounded(found.c_str(), out, size) ? NameMatch::Found : NameMatch::Missing;
}

}  // namespace hs
