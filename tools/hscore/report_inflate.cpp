#include "tools/hscore/report_inflate.h"

#include <zlib.h>

#include <climits>

namespace hs::tool {

namespace {

std::optional<std::string> Fail(std::string* problem, const std::string& why) {
    if (problem) *problem = why;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> InflateReport(const std::vector<unsigned char>& compressed,
                                         std::string* problem) {
    if (compressed.size() > UINT_MAX) return Fail(problem, "the compressed report is too large");
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Fail(problem, "zlib cannot start inflating");
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());

    std::string report;
    unsigned char chunk[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        report.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
        if (report.size() > kMaxReportSize) {
            inflateEnd(&stream);
            return Fail(problem, "the report inflates to more than 256 MiB");
        }
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ends early
        if (result == Z_BUF_ERROR) result = Z_OK;                  // room was short
    }
    const uInt left = stream.avail_in;
    const char* message = stream.msg;
    inflateEnd(&stream);
    if (result == Z_STREAM_END) {
        if (left != 0)
            return Fail(problem, std::to_string(left) + (left == 1 ? " byte follows" : " bytes follow") +
                                     " the end of the zlib stream");
        return report;
    }
    if (result == Z_BUF_ERROR) return Fail(problem, "the zlib stream ends early (truncated)");
    return Fail(problem, std::string("the zlib stream is damaged") +
                             (message ? std::string(" (") + message + ")" : std::string()));
}

}  // namespace hs::tool
