#include "server/app/request_log.h"

#include <cstdio>

namespace hs::server {

namespace {

std::string UtcText(std::time_t now) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// A client's text as one word of the line: printable ASCII, at most 200
// characters; anything else as \xHH.
std::string Word(const std::string& text) {
    if (text.empty()) return "-";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < 200; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '"') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > 200) out += "...";
    return out;
}

// A cause as the quoted end of the line: its first line, at most 300
// characters, with quotes, backslashes and control characters as \xHH.
std::string Quoted(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && text[i] != '\n' && out.size() < 300; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f || c == '\\' || c == '"') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string FormatRequestLine(const HttpExchangeRecord& record, std::time_t nowUtc) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.4f", record.seconds.count());
    std::string line = UtcText(nowUtc) + " " + Word(record.clientAddress) + " " + Word(record.method) + " " +
                       Word(record.path) + " " + std::to_string(record.status) + " " + Word(record.route) + " in=" +
                       std::to_string(record.requestBytes) + " out=" + std::to_string(record.responseBytes) +
                       " " + seconds + "s";
    if (!record.note.empty()) line += " " + Word(record.note);
    if (!record.cause.empty()) line += " cause=\"" + Quoted(record.cause) + "\"";
    return line;
}

void RequestLog::Write(const HttpExchangeRecord& record) { Append(FormatRequestLine(record, std::time(nullptr))); }

void RequestLog::Message(const std::string& text) { Append(UtcText(std::time(nullptr)) + " " + text); }

void RequestLog::Append(std::string line) {
    line += '\n';
    std::unique_lock<std::mutex> lock(mutex_);
    pending_ += line;
    // The thread writing takes this line with its next write.
    if (writing_) return;
    writing_ = true;
    while (!pending_.empty()) {
        std::string lines;
        lines.swap(pending_);
        lock.unlock();
        out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        out_.flush();
        lock.lock();
        if (pending_.empty()) {
            lines.clear();
            pending_.swap(lines);  // its memory kept for the next lines
        }
    }
    writing_ = false;
}

}  // namespace hs::server
