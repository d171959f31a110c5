#include "report/page_display.h"

#include "frame/diagnostics.h"
#include "frame/error_box.h"
#include "frame/library_module.h"
#include "frame/resource_store.h"
#include "frame/settings.h"
#include "report/byte_buffer.h"
#include "report/look_page.h"
#include "report/page_data.h"
#include "report/template_expander.h"

namespace hs {

namespace {

constexpr char kFileUrlPrefix[] = "file://";
constexpr std::size_t kFileUrlPrefixLength = sizeof kFileUrlPrefix - 1;

std::size_t TextLength(const char* text) {
    std::size_t length = 0;
    while (text[length]) ++length;
    return length;
}

// Appends `text` to `out` (holding `length` characters, `size` bytes);
// false, with `out` unchanged, when the result would not fit terminated.
bool AppendBounded(char* out, std::size_t& length, std::size_t size, const char* text) {
    const std::size_t extra = TextLength(text);
    if (length + extra >= size) return false;
    for (std::size_t i = 0; i < extra; ++i) out[length + i] = text[i];
    length += extra;
    out[length] = '\0';
    return true;
}

// The page file's full name in the temporary folder; false when the folder
// is unknown or the name would not fit.
bool PageFilePath(char* path) {
    if (!Sys().TempFolder(path, kMaxPath)) {
        ReportSystemFailure("no temporary folder for the page, no page is shown", nullptr);
        return false;
    }
    std::size_t length = TextLength(path);
    if (AppendBounded(path, length, kMaxPath, kPageFileName)) return true;
    ReportFailure("the page file's path is too long, no page is shown", path);
    return false;
}

}  // namespace

void FormAppPath(const char* modulePath, char* appPath) {
    std::size_t end = 0;  // length of the folder, separator included
    for (std::size_t i = 0; modulePath[i]; ++i)
        if (modulePath[i] == '\\' || modulePath[i] == '/') end = i + 1;
    std::size_t start = 0;
    if (kPathSeparator == '/' && end > 0 && modulePath[0] == '/') start = 1;

    std::size_t length = 0;
    for (std::size_t i = start; i < end; ++i) {
        const char c = modulePath[i];
        const char* piece = c == ' ' ? "%20" : nullptr;
        const std::size_t pieceLength = piece ? 3 : 1;
        if (length + pieceLength >= kMaxPath) break;
        if (piece) {
            for (std::size_t k = 0; k < pieceLength; ++k) appPath[length++] = piece[k];
        } else {
            appPath[length++] = c == '\\' ? '/' : c;
        }
    }
    appPath[length] = '\0';
}

void FormPageUrl(const char* pagePath, char* url) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::size_t length = 0;
    for (const char* c = kFileUrlPrefix; *c; ++c) url[length++] = *c;
    // On Linux the path is a URL path: every byte but the unreserved ones
    // and '/' is percent-encoded, so that a folder named "my tmp#1 100%"
    // is the folder the browser opens. Windows paths go as they are, with
    // forward slashes.
    const bool encode = kPathSeparator == '/';
    for (const char* p = pagePath; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (!encode || plain) {
            url[length++] = byte == '\\' ? '/' : *p;
        } else {
            url[length++] = '%';
            url[length++] = kHexDigits[byte >> 4];
            url[length++] = kHexDigits[byte & 0x0F];
        }
    }
    url[length] = '\0';
}

void ShowPage(const unsigned char* pageTemplate, std::uint32_t length, const PlaceholderRow* table,
              std::uint32_t rowCount, PageData* record) {
    // The library's folder, or where an installed library's images are.
    char modulePath[kMaxPath] = {};
    char imagesPath[kMaxPath] = {};
    if (!Sys().ModulePath(LibraryModule(), modulePath, sizeof modulePath) ||
        !Sys().PageImagesPath(modulePath, imagesPath, sizeof imagesPath))
        imagesPath[0] = '\0';
    FormAppPath(imagesPath, record->AppPath);

    char pagePath[kMaxPath] = {};
    if (!PageFilePath(pagePath)) return;

    // The page is expanded before its file is created, so that a failure
    // while expanding (out of memory) leaves no file open and none emptied.
    ByteBuffer page;
    TemplateExpander().Expand(pageTemplate, static_cast<int>(length), EmitToByteBuffer, &page,
                              table, rowCount, record);
    FileHandle file = Sys().CreatePageFile(pagePath);
    if (!file) {
        ReportSystemFailure("cannot create the page file, no page is shown", pagePath);
        return;
    }
    const bool written = Sys().WriteFile(file, page.GetData(), page.GetSize());
    if (!written) ReportSystemFailure("cannot write the page file, no page is shown", pagePath);
    // A page that did not reach the disk whole is not shown.
    if (!Sys().CloseFile(file)) {
        if (written) ReportSystemFailure("cannot close the page file, no page is shown", pagePath);
        return;
    }
    if (!written) return;

    // Room for the prefix and any page path, each byte encoded, so the URL
    // is never cut.
    char url[kFileUrlPrefixLength + 3 * kMaxPath] = {};
    FormPageUrl(pagePath, url);
    if (!Sys().OpenUrl(url)) ReportSystemFailure("cannot start the browser for the page", url);
}

bool PagesAvailable() { return !Settings().SendDisable && Settings().SettingsOk; }

bool PagesAllowed() {
    if (Settings().SendDisable) {
        ReportFailure("the settings file sets SendDisable, no page is shown", nullptr);
        return false;
    }
    if (!Settings().SettingsOk) {
        ReportFailure("the settings were not read at load, no page is shown", nullptr);
        return false;
    }
    return true;
}

void ShowLookPage() {
    if (!PagesAllowed()) return;
    PageData record;
    ResourceBlock pageTemplate;
    if (LoadVerifiedResource(pageTemplate, kLookPageResource))
        ShowPage(pageTemplate.Data(), pageTemplate.Size(), LookPageTable(), kLookPageRowCount,
                 &record);
    else
        ShowErrorBox(kBrokenResourcesMessage);
}

}  // namespace hs
