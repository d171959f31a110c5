// The fields of a query or of an application/x-www-form-urlencoded body, as
// a browser sends them: percent escapes decoded, '+' as a space.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hs::server {

class FormFields {
public:
    // Decodes `text` (a query without '?', or a form body). Nothing when it
    // is no valid form text (a bad percent escape, a character that a form
    // never carries unescaped).
    static std::optional<FormFields> Parse(std::string_view text);

    // The first value of the key, nothing when the key is absent.
    std::optional<std::string> First(std::string_view key) const;
    std::size_t Count(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace hs::server
