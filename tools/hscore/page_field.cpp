#include "tools/hscore/page_field.h"

#include <map>

#include "tools/hscore/html_entities.h"

namespace hs::tool {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool StartsWithIgnoringCase(const std::string& text, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i]; ++i)
        if (at + i >= text.size() || Lower(text[at + i]) != word[i]) return false;
    return true;
}

// Reads the attributes of the tag whose name ends before `at`, up to its
// '>'; names in lower case. `at` ends after the '>' (or at the end).
std::map<std::string, std::string> ReadAttributes(const std::string& page, std::size_t& at) {
    std::map<std::string, std::string> attributes;
    for (;;) {
        while (at < page.size() && (IsSpace(page[at]) || page[at] == '/')) ++at;
        if (at >= page.size()) break;
        if (page[at] == '>') {
            ++at;
            break;
        }
        std::string name;
        while (at < page.size() && !IsSpace(page[at]) && page[at] != '=' && page[at] != '>' &&
               page[at] != '/')
            name += Lower(page[at++]);
        while (at < page.size() && IsSpace(page[at])) ++at;
        std::string value;
        if (at < page.size() && page[at] == '=') {
            ++at;
            while (at < page.size() && IsSpace(page[at])) ++at;
            if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
                const char quote = page[at++];
                const std::size_t end = page.find(quote, at);
                const std::size_t stop = end == std::string::npos ? page.size() : end;
                value = page.substr(at, stop - at);
                at = end == std::string::npos ? page.size() : end + 1;
            } else {
                while (at < page.size() && !IsSpace(page[at]) && page[at] != '>') value += page[at++];
            }
        }
        if (!name.empty()) attributes.emplace(name, DecodeHtmlEntities(value));
    }
    return attributes;
}

}  // namespace

std::optional<std::string> FindFormField(const std::string& page, const std::string& name) {
    std::size_t at = 0;
    while ((at = page.find('<', at)) != std::string::npos) {
        if (page.compare(at, 4, "<!--") == 0) {
            const std::size_t end = page.find("-->", at + 4);
            if (end == std::string::npos) break;
            at = end + 3;
            continue;
        }
        ++at;
        if (!StartsWithIgnoringCase(page, at, "input") || at + 5 >= page.size() ||
            !(IsSpace(page[at + 5]) || page[at + 5] == '>' || page[at + 5] == '/'))
            continue;
        at += 5;
        const auto attributes = ReadAttributes(page, at);
        auto field = attributes.find("name");
        if (field == attributes.end() || field->second != name) continue;
        auto value = attributes.find("value");
        return value == attributes.end() ? std::string() : value->second;
    }
    return std::nullopt;
}

}  // namespace hs::tool
