/*
 * Decodes form text such as "a=1&b=2" into name and value pairs, kept in their order with repeated
 * names, for First and Count to search. Text that does not parse gives nullopt, empty text a form
 * without fields.
 */
#include "server/http/form_fields.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/params_view.hpp>
#include <boost/url/parse_query.hpp>

namespace hs::server {

std::optional<FormFields> FormFields::Parse(std::string_view text) {
    auto parsed = boost::urls::parse_query(boost::urls::string_view(text.data(), text.size()));
    if (!parsed) return std::nullopt;
    boost::urls::encoding_opts options;
    // Forms send a space as '+', so "a=b+c" is read as "b c".
    options.space_as_plus = true;
    FormFields fields;
    if (text.empty()) return fields;
    // (parsed above, so this constructor does not throw)
    for (const auto& param : boost::urls::params_view(boost::urls::string_view(text.data(), text.size()), options)) {
        if (param.key.empty() && !param.has_value) continue;  // "a=1&&b=2"
        fields.fields_.emplace_back(param.key, param.has_value ? param.value : std::string());
    }
    return fields;
}

std::optional<std::string> FormFields::First(std::string_view key) const {
    for (const auto& [name, value] : fields_)
        if (name == key) return value;
    return std::nullopt;
}

// Lets a caller notice repeats that First hides: for "a=1&a=2" First gives "1" and this gives 2.
std::size_t FormFields::Count(std::string_view key) const {
    std::size_t count = 0;
    for (const auto& field : fields_) count += field.first == key;
    return count;
}

}  // namespace hs::server
